#ifndef VEKPAGE_TEXT_UTF8_H_
#define VEKPAGE_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace vekpage {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One character of UTF-8 text: its code point and the bytes it takes.
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;  // 0: no valid sequence begins here
};

// The valid UTF-8 sequence at `pos` (< text.size()). Overlong forms,
// surrogates, code points above U+10FFFF and cut sequences are not valid:
// they give length 0.
Utf8Char DecodeUtf8At(std::string_view text, std::size_t pos);

// True when all of `text` is valid UTF-8 (the empty text is).
bool IsValidUtf8(std::string_view text);

// Appends the UTF-8 form of `code` (at most U+10FFFF) to `out`.
void AppendUtf8(std::string& out, char32_t code);

// True for the bytes 0x80 to 0xBF, which go on a UTF-8 sequence and begin
// none.
inline bool IsUtf8Continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where a cut at `pos` (<= text.size()) splits no character: `pos` stepped
// back over continuation bytes, but not below `lowest` (<= pos), where it
// stops among bytes that are no valid text. The end of the text is a start.
inline std::size_t BackToCharStart(std::string_view text, std::size_t pos,
                                   std::size_t lowest = 0) {
  while (pos > lowest && pos < text.size() && IsUtf8Continuation(text[pos])) --pos;
  return pos;
}

// The characters of `text` as a terminal counts them: every byte but the
// continuation bytes.
std::size_t CountUtf8Chars(std::string_view text);

}  // namespace vekpage

#endif  // VEKPAGE_TEXT_UTF8_H_
