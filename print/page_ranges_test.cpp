/*
 * Checks the page-range parser against a table of inputs, and the formatter by a round trip
 * through the parser. Each row feeds one parameterized test, which compares either the ranges or
 * the exception with its message. The messages are compared as written here, so rewording one in
 * the parser means changing its rows too.
 */
#include "print/page_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/expect_throw.h"

namespace vekpage {
namespace {

constexpr int kEnd = PageRange::kOpenEnd;

struct RangeCase {
  std::string text;
  std::vector<PageRange> ranges;  // empty: `message` is expected
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup and names a failing case by its input text.
void PrintTo(const RangeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParsePageRangesTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ParsePageRangesTest, Reads) {
  const RangeCase& c = GetParam();
  // A successful parse never gives an empty list, so empty ranges can safely mean that an error is
  // expected.
  if (!c.ranges.empty()) {
    EXPECT_EQ(ParsePageRanges(c.text), c.ranges);
    return;
  }
  EXPECT_THROW_MSG(ParsePageRanges(c.text), PageRangeError, c.message);
}

const std::string kForm = "use N, N-M, N- or a list such as 1,4-6";

// The rows pair limits with their neighbours: 999999999 is read while 1000000000 is refused, and
// the twenty-digit number must fail with the same message, not with an overflow from the
// conversion. "2-,5-7" and "9,2-" check that an open range swallows later pages wherever it is
// written.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePageRangesTest,
    ::testing::Values(
        RangeCase{"3", {{3, 3}}, ""}, RangeCase{"2-5", {{2, 5}}, ""},
        RangeCase{"7-", {{7, kEnd}}, ""}, RangeCase{"1,4-6", {{1, 1}, {4, 6}}, ""},
        RangeCase{" 1 , 4 - 6 ", {{1, 1}, {4, 6}}, ""},
        RangeCase{"4-6,1,5-9", {{1, 1}, {4, 9}}, ""}, RangeCase{"1-2,3", {{1, 3}}, ""},
        RangeCase{"2-,5-7", {{2, kEnd}}, ""}, RangeCase{"9,2-", {{2, kEnd}}, ""},
        RangeCase{"5-5", {{5, 5}}, ""}, RangeCase{"007", {{7, 7}}, ""},
        RangeCase{"999999999", {{999999999, 999999999}}, ""},
        RangeCase{"", {}, "bad page range \"\": no pages named"},
        RangeCase{" ", {}, "bad page range \" \": no pages named"},
        RangeCase{"1,", {}, "bad page range \"1,\": an empty part"},
        RangeCase{",1", {}, "bad page range \",1\": an empty part"},
        RangeCase{"x", {}, "bad page range \"x\": " + kForm},
        RangeCase{"-5", {}, "bad page range \"-5\": " + kForm},
        RangeCase{"1-2-3", {}, "bad page range \"1-2-3\": " + kForm},
        RangeCase{"+3", {}, "bad page range \"+3\": " + kForm},
        RangeCase{"1.5", {}, "bad page range \"1.5\": " + kForm},
        RangeCase{"0", {}, "bad page range \"0\": pages count from 1"},
        RangeCase{"0-3", {}, "bad page range \"0-3\": pages count from 1"},
        RangeCase{"5-2", {}, "bad page range \"5-2\": 5-2 runs backwards"},
        RangeCase{"1,9-8", {}, "bad page range \"1,9-8\": 9-8 runs backwards"},
        RangeCase{"1000000000",
                  {},
                  "bad page range \"1000000000\": page numbers end at 999999999"},
        RangeCase{"99999999999999999999",
                  {},
                  "bad page range \"99999999999999999999\": page numbers end at "
                  "999999999"}));

TEST(FormatPageRangesTest, WritesWhatParsePageRangesReads) {
  // These texts are already sorted, merged and free of blanks, so they must come back unchanged;
  // "4-6,1" would return as "1,4-6".
  for (const char* text : {"3", "2-5", "7-", "1,4-6", "1,3-4,9-"}) {
    EXPECT_EQ(FormatPageRanges(ParsePageRanges(text)), text);
  }
  // The parser cannot produce an empty list, so this case is called directly.
  EXPECT_EQ(FormatPageRanges({}), "");
}

}  // namespace
}  // namespace vekpage
