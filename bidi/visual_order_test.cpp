#include "bidi/visual_order.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vekpage {
namespace {

// The characters of `logical` as they are seen from the left.
std::u32string Seen(std::u32string logical) {
  std::vector<std::int32_t> visual;
  VisualOrder(logical, visual);
  std::u32string seen;
  for (const std::int32_t i : visual) seen += logical[static_cast<std::size_t>(i)];
  return seen;
}

TEST(VisualOrderTest, LinesAsTheyAreSeen) {
  const struct {
    std::u32string logical;
    std::u32string seen;
  } cases[] = {
      {U"", U""},
      {U"int x = 1;", U"int x = 1;"},
      // Hebrew reads from the right, in a line that starts from the left.
      {U"ab \u05D0\u05D1\u05D2 cd", U"ab \u05D2\u05D1\u05D0 cd"},
      // A line wholly in Hebrew still starts at the left, its words reversed.
      {U"\u05D0\u05D1 \u05D2\u05D3", U"\u05D3\u05D2 \u05D1\u05D0"},
      // Digits keep their own order within the right-to-left run.
      {U"\u05D0 123 \u05D1", U"\u05D1 123 \u05D0"},
      // Brackets inside a right-to-left run are mirrored.
      {U"\u05D0(\u05D1)", U"(\u05D1)\u05D0"},
      // A combining mark stays after its base, to be drawn on it.
      {U"\u05D0\u05B8\u05D1", U"\u05D1\u05D0\u05B8"},
      // Arabic letters are right to left too.
      {U"x = \u0645\u0631\u062D\u0628\u0627;", U"x = \u0627\u0628\u062D\u0631\u0645;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Seen(c.logical), c.seen) << c.seen.size();
  }
}

TEST(VisualOrderTest, VisualIsAPermutation) {
  std::u32string line = U"a \u05D0\u05D1 (1) \u05D2 b";
  std::vector<std::int32_t> visual;
  VisualOrder(line, visual);
  ASSERT_EQ(visual.size(), line.size());
  std::vector<bool> seen(line.size());
  for (const std::int32_t i : visual) {
    ASSERT_GE(i, 0);
    ASSERT_LT(static_cast<std::size_t>(i), line.size());
    EXPECT_FALSE(seen[static_cast<std::size_t>(i)]);
    seen[static_cast<std::size_t>(i)] = true;
  }
}

TEST(VisualOrderTest, OnlyRightToLeftCharactersMayReorder) {
  for (char32_t c = 0; c < 0x80; ++c)
    EXPECT_FALSE(MayReorder(c)) << static_cast<std::uint32_t>(c);
  for (const char32_t c : {U'é', U'日', U'\u0915', U'\u0E01', U'\U0001F600'})
    EXPECT_FALSE(MayReorder(c)) << static_cast<std::uint32_t>(c);
  for (const char32_t c :
       {U'\u05D0', U'\u0627', U'\u0710', U'\u07CA', U'\u200F', U'\uFEFB', U'\U00010900'})
    EXPECT_TRUE(MayReorder(c)) << static_cast<std::uint32_t>(c);
}

}  // namespace
}  // namespace vekpage
