#ifndef VEKPAGE_PDF_SPILL_ARRAY_H_
#define VEKPAGE_PDF_SPILL_ARRAY_H_

// Numbers by index that a PDF needs at its end (every object's place, every
// page's object) and that grow with the document: a few blocks of them stay
// in memory, the rest go to a temporary file that has no name
// (os/temporary_file.h), made when the first block leaves memory and gone
// with its descriptor, however the program ends.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "os/unique_fd.h"

namespace vekpage {

// Not thread-safe. Get and Set raise PdfError on a failure of the file:
// "Cannot create a temporary file in FOLDER: REASON" when it cannot be made,
// "Cannot write file FOLDER/(temporary): REASON" or "Cannot read file ..."
// likewise; the values are then undefined until Clear.
class SpillArray {
 public:
  static constexpr std::size_t kBlockValues = 8192;  // 64 KB a block
  static constexpr std::size_t kBlocksInMemory = 4;

  // `folder`: where the file goes; empty: the temporary folder ($TMPDIR or
  // /tmp) as it is when the file is made.
  explicit SpillArray(std::string folder = "");

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // True once a block has gone to the file (until Clear).
  bool Spilled() const { return file_.Valid(); }

  void PushBack(std::uint64_t value);
  // `index` < size().
  void Set(std::size_t index, std::uint64_t value);
  std::uint64_t Get(std::size_t index);
  // `count` values, zero, at the end.
  void Resize(std::size_t count);
  // No values, no file. Never raises.
  void Clear() noexcept;

 private:
  struct Block {
    std::size_t number = 0;
    std::uint64_t used = 0;  // when last used, for eviction
    bool dirty = false;
    std::vector<std::uint64_t> values;  // its first values; the rest are zero
  };
  Block& Load(std::size_t number);
  void Store(const Block& block);
  std::string FileName() const;

  std::string folder_;
  std::size_t size_ = 0;
  std::uint64_t clock_ = 0;
  std::vector<Block> blocks_;
  UniqueFd file_;
  std::string file_folder_;  // where file_ is
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_SPILL_ARRAY_H_
