#include "print/contents_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vekpage {
namespace {

TEST(ContentsTextTest, OneLinePerRowUnderItsHeading) {
  const std::vector<ContentsRow> rows = {
      {"src/a.pas", 120, 3, 2}, {"b.txt", 0, 0, 0}, {"-", 1234567, 99999, 12345}};
  EXPECT_EQ(ContentsText(rows, true),
            "sheet  pages    lines  file\n"
            "    2      3      120  src/a.pas\n"
            "    -      0        0  b.txt\n"
            "12345  99999  1234567  -\n");
  EXPECT_EQ(ContentsText({}, false), " page  pages    lines  file\n");
}

}  // namespace
}  // namespace vekpage
