#ifndef VEKPAGE_SOURCE_UTF16_BYTE_SOURCE_H_
#define VEKPAGE_SOURCE_UTF16_BYTE_SOURCE_H_

#include <cstddef>
#include <memory>
#include <string>

#include "source/byte_source.h"
#include "text/utf16.h"

namespace vekpage {

// The UTF-8 of a UTF-16 source: wraps `inner`, whose byte-order mark has
// been read already, and gives its text as UTF-8 (Utf16Decoder: a broken
// pair or an odd last byte reads as U+FFFD). `head` holds the bytes read
// from `inner` after the mark, which come first. Read and Close raise what
// `inner`'s raise; Close releases `inner`.
class Utf16ByteSource : public ByteSource {
 public:
  Utf16ByteSource(std::unique_ptr<ByteSource> inner, std::string head, Utf16Order order);

  std::size_t Read(char* buffer, std::size_t n) override;
  void Close() override;

 private:
  // Decodes more of `inner` into out_; false once it has ended.
  bool Decode();

  std::unique_ptr<ByteSource> inner_;
  Utf16Decoder decoder_;
  std::string raw_;        // read from inner_, reused
  std::string out_;        // decoded and not yet given
  std::size_t given_ = 0;  // of out_
  bool ended_ = false;
};

}  // namespace vekpage

#endif  // VEKPAGE_SOURCE_UTF16_BYTE_SOURCE_H_
