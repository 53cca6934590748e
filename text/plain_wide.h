#ifndef VEKPAGE_TEXT_PLAIN_WIDE_H_
#define VEKPAGE_TEXT_PLAIN_WIDE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "text/ascii_bytes.h"
#include "text/utf8.h"

namespace vekpage {

// A wide character (two cells, CellWidth) that stands alone in a line: no
// emoji, regional indicator or skin tone (which emoji sequences are made
// of), and so nothing that joins a character or that another joins. The
// ideographs, kana, Hangul syllables and fullwidth forms are; none of them
// is of a script that is reordered or shaped. Never raises.
bool IsPlainWide(char32_t code);

// DecodeUtf8At, with ASCII and the three bytes that the ideographs, kana
// and Hangul take decoded in place.
inline Utf8Char Utf8CharAt(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return Utf8Char{lead, 1};
  // A lead that allows any continuation (not E0, no overlong form; not ED,
  // no surrogate).
  if (lead > 0xE0 && lead <= 0xEF && lead != 0xED && pos + 2 < text.size()) {
    const auto b1 = static_cast<unsigned char>(text[pos + 1]);
    const auto b2 = static_cast<unsigned char>(text[pos + 2]);
    if ((b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80) return Utf8Char{};
    return Utf8Char{(static_cast<char32_t>(lead & 0x0F) << 12) |
                        (static_cast<char32_t>(b1 & 0x3F) << 6) | (b2 & 0x3F),
                    3};
  }
  return DecodeUtf8At(text, pos);
}

// The character at `pos` (< text.size()) when it is printable ASCII
// (U+0020 to U+007E, one cell) or IsPlainWide in valid UTF-8 (two cells):
// its code point and its bytes; length 0 for any other (a tab, a control
// character, a combining mark, an emoji, invalid UTF-8, ...).
inline Utf8Char PlainCharAt(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return lead >= 0x20 && lead < 0x7F ? Utf8Char{lead, 1} : Utf8Char{};
  const Utf8Char c = Utf8CharAt(text, pos);
  return c.length != 0 && IsPlainWide(c.code) ? c : Utf8Char{};
}

// False when the first character of `text` that is not printable ASCII is
// not PlainCharAt's either (true when there is none): the ASCII before it
// is passed over eight bytes a step, so that a line of another script is
// turned away before any work is done on it. True says nothing of the
// characters after that one.
inline bool MayBePlainText(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (ascii_bytes::AnyBelow(word, 0x20) || ascii_bytes::AnyAbove(word, 0x7E)) break;
  }
  for (; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b > 0x7E) return PlainCharAt(text, i).length != 0;
  }
  return true;
}

// Every character of `text` is PlainCharAt's (true when empty): a line
// that lays out and draws a character at a time, each in its own cells.
bool IsPlainText(std::string_view text);

}  // namespace vekpage

#endif  // VEKPAGE_TEXT_PLAIN_WIDE_H_
