#ifndef VEKPAGE_TEXT_UTF16_H_
#define VEKPAGE_TEXT_UTF16_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vekpage {

// The byte order of UTF-16 text.
enum class Utf16Order { kLittleEndian, kBigEndian };

// The byte-order mark that begins `head`: FF FE (little endian) or FE FF (big
// endian); nullopt when `head` begins with neither.
std::optional<Utf16Order> Utf16ByteOrderMark(std::string_view head);

// The bytes of a UTF-16 byte-order mark.
inline constexpr std::size_t kUtf16MarkSize = 2;

// UTF-16 to UTF-8, fed in pieces of any size (a piece may end inside a code
// unit or between the two halves of a surrogate pair: the rest waits for the
// next piece). A low surrogate without its high one, a high one that no low
// one follows, and an odd byte left at the end each become U+FFFD; nothing
// is dropped and nothing raises but std::bad_alloc. A byte-order mark is not
// looked for: the caller takes it off.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(Utf16Order order) : order_(order) {}

  // Appends to `out` the UTF-8 of every character that `bytes` completes.
  void Feed(std::string_view bytes, std::string& out);
  // At the end of the data: appends U+FFFD for an odd byte or a high
  // surrogate still waiting. The decoder is then fresh again.
  void Finish(std::string& out);

 private:
  void Unit(char16_t unit, std::string& out);

  Utf16Order order_;
  int pending_byte_ = -1;  // the first byte of a code unit, -1: none
  char16_t high_ = 0;      // a high surrogate waiting for its pair, 0: none
};

// All of `bytes` (without a byte-order mark) decoded at once, Finish
// included.
std::string DecodeUtf16(std::string_view bytes, Utf16Order order);

}  // namespace vekpage

#endif  // VEKPAGE_TEXT_UTF16_H_
