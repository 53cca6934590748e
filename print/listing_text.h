#ifndef VEKPAGE_PRINT_LISTING_TEXT_H_
#define VEKPAGE_PRINT_LISTING_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/utf8.h"

namespace vekpage {

// The bytes of a source line or header as the device draws them, in UTF-8.
//
// Text that is valid UTF-8 (shortest forms, no surrogates, nothing above
// U+10FFFF) is kept as it is. Any other text is Windows-1252: every byte is
// one character, converted to UTF-8; the five bytes that code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become U+0081, U+008D, U+008F,
// U+0090 and U+009D. Control characters (tab included) pass through
// unchanged either way; nothing is expanded or replaced.
//
// At most `max_chars` characters are kept (code points; for ASCII and 8-bit
// text that is bytes); 0 or less gives the empty text. A negative
// `max_chars` never keeps anything, INT32_MAX keeps all.
std::string ListingText(std::string_view bytes, std::int32_t max_chars);

// The character that Windows-1252 gives `byte`, as ListingText reads it.
char32_t Cp1252Char(unsigned char byte);

// Calls visit(code, begin, end) for every character of `bytes` in order, as
// ListingText reads them (UTF-8, else Windows-1252), with the bytes
// [begin, end) it came from; stops early when visit returns false.
template <typename Visit>
void ForEachListingChar(std::string_view bytes, Visit&& visit) {
  if (IsValidUtf8(bytes)) {
    for (std::size_t pos = 0; pos < bytes.size();) {
      const Utf8Char c = DecodeUtf8At(bytes, pos);
      if (!visit(c.code, pos, pos + c.length)) return;
      pos += c.length;
    }
    return;
  }
  for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
    if (!visit(Cp1252Char(static_cast<unsigned char>(bytes[pos])), pos, pos + 1)) return;
  }
}

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_LISTING_TEXT_H_
