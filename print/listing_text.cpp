#include "print/listing_text.h"

#include "text/utf8.h"

namespace vekpage {

namespace {

// Windows-1252 for the bytes 0x80 to 0x9F; the undefined ones map to the C1
// control of the same value, as the code page's best-fit table does.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char32_t Cp1252Char(unsigned char byte) {
  return (byte >= 0x80 && byte <= 0x9F) ? kCp1252High[byte - 0x80] : byte;
}

std::string ListingText(std::string_view bytes, std::int32_t max_chars) {
  std::string out;
  if (max_chars <= 0) return out;
  const auto limit = static_cast<std::size_t>(max_chars);
  if (IsValidUtf8(bytes)) {
    std::size_t pos = 0;
    std::size_t chars = 0;
    while (pos < bytes.size() && chars < limit) {
      pos += DecodeUtf8At(bytes, pos).length;
      ++chars;
    }
    out.assign(bytes.substr(0, pos));
    return out;
  }
  const std::size_t count = bytes.size() < limit ? bytes.size() : limit;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    AppendUtf8(out, Cp1252Char(static_cast<unsigned char>(bytes[i])));
  }
  return out;
}

}  // namespace vekpage
