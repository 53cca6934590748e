/*
 * Decodes, validates, counts and writes UTF-8. DecodeUtf8At holds the strict rules, and
 * IsValidUtf8 merely steps through the text by the lengths it returns, stopping at 0.
 * CountUtf8Chars and AppendUtf8 check nothing, so they rely on what they are given.
 */
#include "text/utf8.h"

namespace vekpage {

Utf8Char DecodeUtf8At(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // `pos` must be less than text.size(), as this byte is read unchecked.
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // bounds of the second byte
  // C0 and C1 could only begin overlong forms, so they fall through to the failure below, as do
  // stray continuation bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {};
  }
  // Has to come before the reads of the later bytes, which would otherwise run past the end.
  if (pos + length > text.size()) return {};
  if (byte(pos + 1) < low || byte(pos + 1) > high) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return {};
    // E6 97 A5 goes from 0x6 to 0x197 to 0x65E5.
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  return {code, length};
}

bool IsValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t length = DecodeUtf8At(text, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::size_t CountUtf8Chars(std::string_view text) {
  std::size_t count = 0;
  // Counts the bytes that begin a character, so a cut sequence still counts as one.
  for (const char c : text) count += IsUtf8Continuation(c) ? 0 : 1;
  return count;
}

// `code` is expected to be a character, neither a surrogate nor above U+10FFFF: its size alone
// picks the number of bytes.
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace vekpage
