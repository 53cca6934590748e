#include "text/cell_width.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

int WidthByRanges(char32_t code) {
  if (InRanges(kZeroWidth, code)) return 0;
  if (InRanges(kDoubleWidth, code)) return 2;
  return 1;
}

// The width of every character of each block of 256 code points of the
// basic plane where they all have one (0, 1 or 2), else kMixed: the
// ideographs and the Hangul syllables are whole blocks of two cells, so a
// line of them needs no search.
constexpr std::uint8_t kMixed = 3;

template <std::size_t N>
constexpr int Covered(const CellRange (&ranges)[N], char32_t first, char32_t last) {
  // 1: all of first..last in the ranges, 0: none, -1: some.
  std::size_t in = 0;
  for (const CellRange& r : ranges) {
    const char32_t lo = std::max(r.first, first), hi = std::min(r.last, last);
    if (lo <= hi) in += hi - lo + 1;
  }
  return in == 0 ? 0 : in == last - first + 1 ? 1 : -1;
}

constexpr std::array<std::uint8_t, 256> BlockWidths() {
  std::array<std::uint8_t, 256> widths{};
  for (char32_t block = 0; block < 256; ++block) {
    const char32_t first = block * 256, last = first + 255;
    const int zero = Covered(kZeroWidth, first, last);
    const int two = Covered(kDoubleWidth, first, last);
    if (zero == 1) {
      widths[block] = 0;
    } else if (two == 1) {
      widths[block] = 2;
    } else if (zero == 0 && two == 0) {
      widths[block] = 1;
    } else {
      widths[block] = kMixed;
    }
  }
  return widths;
}

// Not constexpr: clang's constant evaluation runs out of steps on it, and
// then the table is made once at start-up, which costs microseconds.
const std::array<std::uint8_t, 256> kBlockWidths = BlockWidths();

}  // namespace

int CellWidth(char32_t code) {
  // Nothing below U+0300 is wide or joins its neighbour (the soft hyphen
  // shows as a hyphen), and most text is there.
  if (code < 0x300) return 1;
  if (code < 0x10000 && kBlockWidths[code >> 8] != kMixed) return kBlockWidths[code >> 8];
  return WidthByRanges(code);
}

}  // namespace vekpage
