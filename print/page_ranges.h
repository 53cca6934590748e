#ifndef VEKPAGE_PRINT_PAGE_RANGES_H_
#define VEKPAGE_PRINT_PAGE_RANGES_H_

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "print/run_options.h"

namespace vekpage {

// A page choice that does not read as one. The message is whole, e.g.
// `bad page range "5-2": 5-2 runs backwards`.
class PageRangeError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Reads a page choice as the user writes it: "3", "2-5", "7-", or a list of
// those joined by commas ("1,4-6"); blanks around the parts are allowed.
// Pages count from 1. The ranges come back in ascending order, overlapping
// and adjacent ones merged ("4-6,1,5-9" gives 1-1 and 4-9). Raises
// PageRangeError for an empty text, an empty part, a part that is not a
// number or a range of numbers, page 0, a number above 999999999, and a
// range that ends before it starts.
std::vector<PageRange> ParsePageRanges(std::string_view text);

// The ranges as ParsePageRanges reads them: "1,4-6,7-", a lone page as "3".
std::string FormatPageRanges(const std::vector<PageRange>& ranges);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_PAGE_RANGES_H_
