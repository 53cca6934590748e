// libFuzzer target for the page-range parser: any text must give ranges or
// a PageRangeError, never a crash or another exception; ranges given are
// ascending, apart from each other, within 1 and 999999999 (or open), and
// read back the same from their own spelling.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "print/page_ranges.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<vekpage::PageRange> ranges;
  try {
    ranges = vekpage::ParsePageRanges(text);
  } catch (const vekpage::PageRangeError&) {
    return 0;
  }
  if (ranges.empty()) std::abort();
  constexpr int kLargest = 999999999;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const vekpage::PageRange& range = ranges[i];
    if (range.first < 1 || range.first > kLargest || range.last < range.first)
      std::abort();
    if (range.last > kLargest && range.last != vekpage::PageRange::kOpenEnd) std::abort();
    // Merged: the next range starts after a gap.
    if (i > 0 && (ranges[i - 1].last == vekpage::PageRange::kOpenEnd ||
                  range.first <= ranges[i - 1].last + 1)) {
      std::abort();
    }
  }
  if (vekpage::ParsePageRanges(vekpage::FormatPageRanges(ranges)) != ranges) std::abort();
  return 0;
}
