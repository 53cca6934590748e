/*
 * Turns a page choice into sorted, separate ranges and back into text. The parser splits at
 * commas, has a RangeReader check and convert each part, then sorts the results and merges them in
 * one sweep. A bad part raises PageRangeError at once, so no partial list is returned.
 */
#include "print/page_ranges.h"

#include <algorithm>
#include <string>

namespace vekpage {
namespace {

constexpr int kLargestPage = 999999999;

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Keeps only a view of the whole choice, which must outlive the reader; every message quotes that
// full text, even when one part is at fault.
class RangeReader {
 public:
  explicit RangeReader(std::string_view text) : text_(text) {}

  [[noreturn]] void Fail(const std::string& why) const {
    throw PageRangeError("bad page range \"" + std::string(text_) + "\": " + why);
  }

  int Number(std::string_view digits) const {
    digits = Trim(digits);
    if (digits.empty() ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
      Fail("use N, N-M, N- or a list such as 1,4-6");
    }
    // Leading zeros cannot push a number over the bound, so skip them before
    // counting digits.
    const std::size_t first = digits.find_first_not_of('0');
    // Only zeros were given, as in "0" or "000".
    if (first == std::string_view::npos) Fail("pages count from 1");
    digits.remove_prefix(first);
    // At most nine digits remain, so the value fits the bound and std::stoi cannot overflow.
    if (digits.size() > 9) Fail("page numbers end at " + std::to_string(kLargestPage));
    return std::stoi(std::string(digits));
  }

  PageRange Part(std::string_view part) const {
    // Splits at the first dash only: "1-2-3" leaves "2-3" for Number, which rejects the dash, and
    // "-5" leaves it an empty first number.
    const std::size_t dash = part.find('-');
    if (dash == std::string_view::npos) {
      const int page = Number(part);
      return {page, page};
    }
    const int first = Number(part.substr(0, dash));
    const std::string_view rest = Trim(part.substr(dash + 1));
    if (rest.empty()) return {first, PageRange::kOpenEnd};
    const int last = Number(rest);
    if (last < first) Fail(std::string(Trim(part)) + " runs backwards");
    return {first, last};
  }

 private:
  std::string_view text_;
};

}  // namespace

std::vector<PageRange> ParsePageRanges(std::string_view text) {
  const RangeReader reader(text);
  // Checked ahead of the loop, which would otherwise report blank text as an empty part.
  if (Trim(text).empty()) reader.Fail("no pages named");
  std::vector<PageRange> ranges;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    const std::string_view part = text.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (Trim(part).empty()) reader.Fail("an empty part");
    ranges.push_back(reader.Part(part));
    if (comma == std::string_view::npos) break;
    // After a trailing comma start equals text.size(), which substr still accepts; the empty part
    // it gives is then rejected.
    start = comma + 1;
  }
  // Ascending starts let the merge compare each range with the last merged one alone: 4-6,1,5-9
  // becomes 1-1,4-6,5-9, then 1-1,4-9.
  std::sort(ranges.begin(), ranges.end(), [](const PageRange& a, const PageRange& b) {
    return a.first < b.first || (a.first == b.first && a.last < b.last);
  });
  std::vector<PageRange> merged;
  for (const PageRange& range : ranges) {
    // last + 1 cannot overflow: kOpenEnd is only ever compared, never stepped.
    if (!merged.empty() && (merged.back().last == PageRange::kOpenEnd ||
                            range.first <= merged.back().last + 1)) {
      // The larger end is kept because a range may lie inside the one before: 1-9,2-3 stays 1-9.
      merged.back().last = std::max(merged.back().last, range.last);
    } else {
      merged.push_back(range);
    }
  }
  return merged;
}

std::string FormatPageRanges(const std::vector<PageRange>& ranges) {
  std::string text;
  for (const PageRange& range : ranges) {
    if (!text.empty()) text += ",";
    text += std::to_string(range.first);
    if (range.last == PageRange::kOpenEnd) {
      text += "-";
    } else if (range.last != range.first) {
      text += "-" + std::to_string(range.last);
    }
  }
  return text;
}

}  // namespace vekpage
