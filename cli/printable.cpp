/*
 * Copies text byte by byte and replaces control characters with visible escapes, by letter where
 * there is one and through AppendOctal otherwise.
 */
#include "cli/printable.h"

namespace vekpage {

namespace {

void AppendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  // The byte is split into two, three and three bits, highest first: 0x1B gives 0, 3 and 3,
  // written as \033.
  out += static_cast<char>('0' + ((byte >> 6) & 7));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // A C1 control in UTF-8: 0xC2 then 0x80 to 0x9F.
    if (byte == 0xC2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      AppendOctal(out, byte);
      AppendOctal(out, static_cast<unsigned char>(text[++i]));
      continue;
    }
    // Bytes from 0x80 up pass here unchecked, which keeps UTF-8 letters whole. A backslash is not
    // doubled, so the output cannot always be turned back into the input.
    if (byte >= 0x20 && byte != 0x7F) {
      out += static_cast<char>(byte);
      continue;
    }
    switch (byte) {
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\v':
        out += "\\v";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        AppendOctal(out, byte);
        break;
    }
  }
  return out;
}

}  // namespace vekpage
