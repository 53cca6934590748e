#include "print/contents_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vekpage {
namespace {

TEST(ContentsTextTest, OneLinePerRowUnderItsHeading) {
  const std::vector<ContentsRow> rows = {
      {"src/a.pas", 120, 3, 2}, {"b.txt", 0, 0, 0}, {"-", 1234567, 99999, 12345}};
  // Two-sided: the sheet, and the page counting both sides of the sheets.
  EXPECT_EQ(ContentsText(rows, true),
            "sheet   page  pages    lines  file\n"
            "    2      3      3      120  src/a.pas\n"
            "    -      -      0        0  b.txt\n"
            "12345  24689  99999  1234567  -\n");
  EXPECT_EQ(ContentsText(rows, false),
            " page  pages    lines  file\n"
            "    2      3      120  src/a.pas\n"
            "    -      0        0  b.txt\n"
            "12345  99999  1234567  -\n");
  EXPECT_EQ(ContentsText({}, false), " page  pages    lines  file\n");
}

TEST(StartPageOfTest, TheDocumentsPageWhereARowStarts) {
  struct Case {
    int start;
    DuplexMode duplex;
    int page;
  };
  const Case cases[] = {
      {3, DuplexMode::kOff, 3},     // a page a sheet
      {3, DuplexMode::kAuto, 5},    // front and back of sheets 1 and 2 before
      {3, DuplexMode::kManual, 3},  // the fronts first, one a sheet
      {1, DuplexMode::kAuto, 1},   {0, DuplexMode::kAuto, 0}, {0, DuplexMode::kOff, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartPageOf(c.start, c.duplex), c.page) << c.start;
  }
}

TEST(ContentsNameTest, NamesWhatTheContentsLists) {
  EXPECT_EQ(ContentsName({"/home/me/src/proj"}), "contents of /home/me/src/proj");
  EXPECT_EQ(ContentsName({"/home/me/src/proj/"}), "contents of /home/me/src/proj");
  EXPECT_EQ(ContentsName({"/a/x.c", "/a/y.c", "/b"}), "contents of /a/x.c and 2 more");
  EXPECT_EQ(ContentsName({"-"}), "contents of the standard input");
  EXPECT_EQ(ContentsName({}), "contents");
  // A relative name from the current folder, as a header shows it.
  EXPECT_EQ(ContentsName({"src/./net/../a.c"}), "contents of " + HeaderPath("src/a.c"));
  // The work tree's HEAD, on a branch or detached.
  EXPECT_EQ(ContentsName({"/w/src"}, WorkTreeHead{"a1b2c3d", "main"}),
            "contents of /w/src at a1b2c3d (main)");
  EXPECT_EQ(ContentsName({"/w/src"}, WorkTreeHead{"a1b2c3d", ""}),
            "contents of /w/src at a1b2c3d");
}

}  // namespace
}  // namespace vekpage
