/*
 * Checks ProgressLine by the exact bytes it sends to a string stream, and FitStatusText by a table
 * of widths. The streams are not cleared between steps, so each expected string holds everything
 * written so far.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vekpage {
namespace {

TEST(ProgressLineTest, RewritesInPlaceAndBlanksALongerText) {
  std::ostringstream out;
  ProgressLine line(out, 80);
  EXPECT_FALSE(line.Shown());
  line.Show("abcdef");
  EXPECT_EQ(out.str(), "\rabcdef");
  line.Show("xy");
  // "xy" covers two of the six characters, so four blanks follow.
  EXPECT_EQ(out.str(), "\rabcdef\rxy    ");
  EXPECT_TRUE(line.Shown());
  line.Erase();
  // Only two blanks: the line now holds "xy", and the rest was blanked before.
  EXPECT_EQ(out.str(), "\rabcdef\rxy    \r  \r");
  EXPECT_FALSE(line.Shown());
  line.Erase();  // nothing shown: nothing written
  EXPECT_EQ(out.str(), "\rabcdef\rxy    \r  \r");
}

TEST(ProgressLineTest, KeepsBelowTheTerminalWidth) {
  std::ostringstream out;
  ProgressLine line(out, 6);
  EXPECT_EQ(line.Width(), 5);
  line.Show("abcdefgh");
  EXPECT_EQ(out.str(), "\rabcde");
  std::ostringstream utf8;
  ProgressLine wide(utf8, 4);
  wide.Show("\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f");  // four two-byte characters
  EXPECT_EQ(utf8.str(), "\r\xc3\xa4\xc3\xb6\xc3\xbc");
  wide.Erase();
  // Three blanks for three characters, although they took six bytes.
  EXPECT_EQ(utf8.str(), "\r\xc3\xa4\xc3\xb6\xc3\xbc\r   \r");
}

TEST(ProgressLineTest, UnknownWidthMeansEighty) {
  std::ostringstream out;
  EXPECT_EQ(ProgressLine(out, 0).Width(), 79);
  EXPECT_EQ(ProgressLine(out, 1).Width(), 79);
  EXPECT_EQ(ProgressLine(out, 2).Width(), 1);
}

struct FitCase {
  std::string prefix;
  std::string name;
  int width;
  std::string expected;
};

class FitStatusTextTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitStatusTextTest, Fits) {
  const FitCase& c = GetParam();
  EXPECT_EQ(FitStatusText(c.prefix, c.name, c.width), c.expected);
}

// Width 12 leaves 9 characters after "p: "; three become dots and the last six, "name.c", stay.
// Width 5 leaves only 2, too few for "..." and a character, so both are dots. An accented letter
// counts as one character though it takes two bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitStatusTextTest,
    ::testing::Values(
        FitCase{"p: ", "/a/b.c", 20, "p: /a/b.c"},
        FitCase{"p: ", "/a/b.c", 9, "p: /a/b.c"},
        FitCase{"p: ", "/src/long/name.c", 12, "p: ...name.c"},
        FitCase{"p: ", "/src/long/name.c", 13, "p: .../name.c"},
        FitCase{"p: ", "/xy/\xc3\xa4\xc3\xb6.c", 10, "p: ...\xc3\xa4\xc3\xb6.c"},
        FitCase{"p: ", "/x/\xc3\xa4\xc3\xb6.c", 10, "p: /x/\xc3\xa4\xc3\xb6.c"},
        FitCase{"p: ", "/x/\xc3\xa4\xc3\xb6.c", 9, "p: ...\xc3\xb6.c"},
        FitCase{"p: ", "/a/b.c", 5, "p: .."}, FitCase{"progress: ", "/a/b.c", 4, "prog"},
        FitCase{"p: ", "/a/b.c", 0, ""}));

}  // namespace
}  // namespace vekpage
