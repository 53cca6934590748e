#ifndef VEKPAGE_LEXER_LEXER_SCAN_H_
#define VEKPAGE_LEXER_LEXER_SCAN_H_

// Small scanners over a line's bytes that several of our lexers share, beside
// the byte classes of own_lexer.h. Internal to lexer/.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "lexer/own_lexer.h"

namespace vekpage {

constexpr bool IsLetter(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsHexDigit(unsigned char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool IsWordStart(unsigned char c) { return IsWordByte(c) && !IsDigit(c); }

// The end of the word (IsWordByte bytes) that starts at `i`.
inline std::size_t WordEnd(std::string_view line, std::size_t i) {
  while (i < line.size() && IsWordByte(static_cast<unsigned char>(line[i]))) ++i;
  return i;
}

// The first byte at or after `i` that is no blank.
inline std::size_t SkipBlanks(std::string_view line, std::size_t i) {
  while (i < line.size() && IsBlank(static_cast<unsigned char>(line[i]))) ++i;
  return i;
}

// The end of the string whose quote is at `i`: past the same quote again, a
// backslash keeping the byte after it from ending the string; the line's
// end when the string does not close on the line.
inline std::size_t EscapedStringEnd(std::string_view line, std::size_t i) {
  const char quote = line[i];
  std::size_t k = i + 1;
  while (k < line.size() && line[k] != quote) k += line[k] == '\\' ? 2 : 1;
  return std::min(k + 1, line.size());
}

// The end of a variable's reference in a shell or a makefile, from its '$'
// at `i`, which is not the line's last byte: $(NAME) and ${NAME} (without a
// blank inside) to their close, or past their opening where they do not
// close; $NAME to the name's end. 0 when another byte follows the '$'.
std::size_t VariableEnd(std::string_view line, std::size_t i);

// A table of what each byte may begin, for a lexer that picks its way on by
// the byte at hand: `digit` for the digits, `word` for the other bytes of
// words (IsWordByte), `other` for the rest. The lexer sets its own bytes
// (quotes, comment openings) after.
template <typename Kind>
constexpr std::array<Kind, 256> ByteTable(Kind other, Kind word, Kind digit) {
  std::array<Kind, 256> table{};
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    table[u] = IsDigit(u) ? digit : IsWordByte(u) ? word : other;
  }
  return table;
}

// `text` in lower case ASCII, in `buffer`; longer than the buffer gives the
// empty string.
template <std::size_t N>
std::string_view LowerAscii(std::string_view text, char (&buffer)[N]) {
  if (text.size() > N) return {};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    buffer[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return {buffer, text.size()};
}

// The end of digits(.digits)?([eE][+-]?digits)? from `i`.
std::size_t DecimalEnd(std::string_view line, std::size_t i);

// The decimal number (DecimalEnd) that starts at `i` (a digit), added to
// `runs` as a number where it ends at a word's edge; run on into a word's
// bytes (12abc, 10px) it is part of that word, which is plain. Returns where
// the scan goes on: after the number or the word.
std::size_t ScanDecimalOrWord(std::string_view line, std::size_t i, Runs& runs);

// The end of the number that starts at `i` (a digit): digits with a base
// prefix (0x, 0o, 0b), _ between digits, a fraction, an exponent, and a
// suffix of letters and digits (Python's 10j, 1e5L).
std::size_t NumberEnd(std::string_view line, std::size_t i);

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_LEXER_SCAN_H_
