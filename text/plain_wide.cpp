#include "text/plain_wide.h"

#include "text/cell_width.h"

namespace vekpage {

bool IsPlainWide(char32_t code) {
  // The kana share their blocks with marks, which CellWidth looks up one by
  // one; the ideographs and Hangul syllables it knows by their blocks.
  if ((code >= 0x3041 && code <= 0x3096) || (code >= 0x30A1 && code <= 0x30FA))
    return true;
  // The emoji and the characters that go into their sequences all lie in
  // the plane's emoji blocks, from U+1F000.
  if (code >= 0x1F000 && code <= 0x1FFFF) return false;
  return code >= 0x1100 && CellWidth(code) == 2;
}

bool IsPlainText(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = PlainCharAt(text, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

}  // namespace vekpage
