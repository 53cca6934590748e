/*
 * Runs Printable over a table of inputs and compares each result with the exact text expected.
 */
#include "cli/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace vekpage {
namespace {

struct PrintableCase {
  std::string text;
  std::string shown;
};

class PrintableTest : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTest, ControlCharactersAreWrittenAsLsWritesThem) {
  EXPECT_EQ(Printable(GetParam().text), GetParam().shown);
}

// The NUL case passes the length 7, since a plain literal would end at the NUL. The CSI literal is
// split because a hex escape takes in every hex digit that follows, so the 2 would join \x9B.
// "\xFF\xC2" ends in a lead byte with nothing after it, which must be kept without reading past
// the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintableTest,
    ::testing::Values(PrintableCase{"/src/main.c: No such file",
                                    "/src/main.c: No such file"},
                      PrintableCase{"a\nb.c", "a\\nb.c"},
                      PrintableCase{"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r"},
                      PrintableCase{"x\033[31mred", "x\\033[31mred"},
                      PrintableCase{std::string("nul\0end", 7), "nul\\000end"},
                      PrintableCase{"\x7f", "\\177"},
                      // U+009B, a terminal's CSI, and U+00E9, a letter.
                      PrintableCase{"\xC2\x9B"
                                    "2J caf\xC3\xA9",
                                    "\\302\\2332J caf\xC3\xA9"},
                      // Not UTF-8: kept as it is.
                      PrintableCase{"\xFF\xC2", "\xFF\xC2"},
                      PrintableCase{"back\\slash", "back\\slash"}));

}  // namespace
}  // namespace vekpage
