#include "text/cell_width.h"

#include <algorithm>
#include <iterator>

namespace vekpage {

namespace {

struct CellRange {
  char32_t first;
  char32_t last;
};

#include "text/cell_width_table.inc"

template <std::size_t N>
bool InRanges(const CellRange (&ranges)[N], char32_t code) {
  const auto* it = std::upper_bound(
      std::begin(ranges), std::end(ranges), code,
      [](char32_t c, const CellRange& range) { return c < range.first; });
  return it != std::begin(ranges) && code <= std::prev(it)->last;
}

}  // namespace

int CellWidth(char32_t code) {
  // Nothing below U+0300 is wide or joins its neighbour (the soft hyphen
  // shows as a hyphen), and most text is there.
  if (code < 0x300) return 1;
  if (InRanges(kZeroWidth, code)) return 0;
  if (InRanges(kDoubleWidth, code)) return 2;
  return 1;
}

}  // namespace vekpage
