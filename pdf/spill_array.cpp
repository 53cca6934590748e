#include "pdf/spill_array.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "os/file_io.h"
#include "os/temporary_file.h"
#include "pdf/pdf_types.h"

namespace vekpage {

namespace {

constexpr std::size_t kBlockBytes = SpillArray::kBlockValues * sizeof(std::uint64_t);

}  // namespace

SpillArray::SpillArray(std::string folder) : folder_(std::move(folder)) {}

std::string SpillArray::FileName() const { return file_folder_ + "/(temporary)"; }

void SpillArray::PushBack(std::uint64_t value) {
  ++size_;
  Set(size_ - 1, value);
}

void SpillArray::Resize(std::size_t count) {
  // Values past the old end read as zero: blocks never written hold zeros,
  // in memory and in the file alike; a shrink clears what it drops so that
  // a later growth finds zeros again.
  for (std::size_t i = count; i < size_; ++i) Set(i, 0);
  size_ = count;
}

void SpillArray::Set(std::size_t index, std::uint64_t value) {
  Block& block = Load(index / kBlockValues);
  const std::size_t at = index % kBlockValues;
  if (at >= block.values.size()) {
    if (value == 0) return;
    block.values.resize(at + 1);
  }
  std::uint64_t& slot = block.values[at];
  if (slot == value) return;
  slot = value;
  block.dirty = true;
}

std::uint64_t SpillArray::Get(std::size_t index) {
  const Block& block = Load(index / kBlockValues);
  const std::size_t at = index % kBlockValues;
  return at < block.values.size() ? block.values[at] : 0;
}

SpillArray::Block& SpillArray::Load(std::size_t number) {
  ++clock_;
  for (Block& block : blocks_) {
    if (block.number == number) {
      block.used = clock_;
      return block;
    }
  }
  Block* slot;
  if (blocks_.size() < kBlocksInMemory) {
    // A block that has never been in the file, which only the blocks
    // beyond these ever leave for: it grows as its values are set, so that
    // a short document's numbers take a few of its pages, not all 64 KB.
    blocks_.emplace_back();
    slot = &blocks_.back();
  } else {
    slot = &*std::min_element(
        blocks_.begin(), blocks_.end(),
        [](const Block& a, const Block& b) { return a.used < b.used; });
    if (slot->dirty) Store(*slot);
    slot->values.assign(kBlockValues, 0);
    if (file_) {
      // Past the file's end, or in a hole of it, the values are zero.
      const ReadResult got =
          ReadAllAt(file_.Get(), reinterpret_cast<char*>(slot->values.data()),
                    kBlockBytes, static_cast<off_t>(number * kBlockBytes));
      if (got.error != 0) {
        throw PdfError("Cannot read file " + FileName() + ": " +
                       std::strerror(got.error));
      }
    }
  }
  slot->number = number;
  slot->used = clock_;
  slot->dirty = false;
  return *slot;
}

void SpillArray::Store(const Block& block) {
  if (!file_) {
    file_folder_ = folder_.empty() ? TemporaryFolder() : folder_;
    try {
      file_ = OpenUnnamedFile(file_folder_);
    } catch (const ETemporaryFile& e) {
      throw PdfError("Cannot create a temporary file in " + file_folder_ + ": " +
                     std::strerror(e.code().value()));
    }
  }
  const off_t at = static_cast<off_t>(block.number * kBlockBytes);
  // A block held in part has zeros beyond: the file's hole or end.
  const int err = WriteAllAt(file_.Get(), block.values.data(),
                             block.values.size() * sizeof(std::uint64_t), at);
  if (err != 0)
    throw PdfError("Cannot write file " + FileName() + ": " + std::strerror(err));
}

void SpillArray::Clear() noexcept {
  size_ = 0;
  blocks_.clear();
  file_.Reset();
}

}  // namespace vekpage
