#ifndef VEKPAGE_PDF_PDF_SYNTAX_H_
#define VEKPAGE_PDF_PDF_SYNTAX_H_

// The tokens of PDF's syntax that the writer uses: numbers, hex digits,
// text strings, names and dates. Each appends to or returns a string and
// never raises but std::bad_alloc.

#include <cstdint>
#include <ctime>
#include <string>

namespace vekpage {

// An integer in decimal.
void AppendInt(std::string& out, long long v);

// A real number as PDF writes it: fixed point, at most `decimals` places,
// no trailing zeros, never an exponent ("-0" comes out as "0").
void AppendReal(std::string& out, double v, int decimals = 3);

// The low 16 bits of `v` as four capital hex digits.
void AppendHex4(std::string& out, std::uint32_t v);

// The UTF-16BE code units of `cp` in hex, for a ToUnicode map; beyond
// U+10FFFF, U+FFFD.
void AppendUtf16Hex(std::string& out, char32_t cp);

// A text string of the info dictionary: printable ASCII as a literal
// string, anything else as UTF-16BE with its byte-order mark, where a byte
// of `utf8` that begins no valid sequence reads as U+FFFD.
std::string TextString(const std::string& utf8);

// A date string (D:YYYYMMDDHHmmSS and the offset from UTC) of `when` in the
// local time zone.
std::string DateString(std::time_t when);

// A name token of `s` (a font's PostScript name) without its slash:
// delimiters, blanks and bytes outside printable ASCII dropped; "Font" when
// nothing is left.
std::string NameToken(const std::string& s);

}  // namespace vekpage

#endif  // VEKPAGE_PDF_PDF_SYNTAX_H_
