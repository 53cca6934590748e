#include "source/utf16_byte_source.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace vekpage {

namespace {

// What is read from the inner source at a time; its UTF-8 is at most half as
// long again.
constexpr std::size_t kRawChunk = 32 * 1024;

}  // namespace

Utf16ByteSource::Utf16ByteSource(std::unique_ptr<ByteSource> inner, std::string head,
                                 Utf16Order order)
    : inner_(std::move(inner)), decoder_(order) {
  decoder_.Feed(head, out_);
}

bool Utf16ByteSource::Decode() {
  if (ended_) return false;
  out_.clear();
  given_ = 0;
  raw_.resize(kRawChunk);
  const std::size_t got = inner_->Read(raw_.data(), raw_.size());
  if (got == 0) {
    ended_ = true;
    decoder_.Finish(out_);
  } else {
    decoder_.Feed(std::string_view(raw_.data(), got), out_);
  }
  return true;
}

std::size_t Utf16ByteSource::Read(char* buffer, std::size_t n) {
  if (n == 0) return 0;
  // A piece of one byte decodes to nothing yet: read on until there is text
  // or the end.
  while (given_ == out_.size()) {
    if (!Decode()) return 0;
  }
  const std::size_t count = std::min(n, out_.size() - given_);
  std::memcpy(buffer, out_.data() + given_, count);
  given_ += count;
  return count;
}

void Utf16ByteSource::Close() {
  if (inner_) {
    std::unique_ptr<ByteSource> inner = std::move(inner_);
    inner->Close();
  }
}

}  // namespace vekpage
