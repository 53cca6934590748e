#include "text/emoji_cluster.h"

#include <string>

#include "gtest/gtest.h"

namespace vekpage {
namespace {

// The characters of `line` as 'j' (joins the cluster before) or '.'.
std::string Joins(const std::u32string& line) {
  EmojiCluster cluster;
  std::string out;
  for (const char32_t c : line) out += cluster.Joins(c) ? 'j' : '.';
  return out;
}

TEST(EmojiClusterTest, SequencesJoinTheirFirstEmoji) {
  const struct {
    std::u32string line;
    std::string joins;
  } cases[] = {
      {U"abc", "..."},
      // Thumbs up, medium skin tone; then a tone after a letter stays apart.
      {U"\U0001F44D\U0001F3FD a\U0001F3FD", ".j..."},
      // Man, ZWJ, woman, ZWJ, girl: one family.
      {U"\U0001F468\u200D\U0001F469\u200D\U0001F467", "..j.j"},
      // Two flags of two regional indicators each, and a lone one.
      {U"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7 \U0001F1E9", ".j.j.."},
      // A keycap: the digit, U+FE0F and U+20E3 take no cell anyway.
      {U"1\uFE0F\u20E3", "..."},
      // A ZWJ after a letter joins nothing.
      {U"a\u200D\U0001F469", "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(Joins(c.line), c.joins) << c.joins;
}

}  // namespace
}  // namespace vekpage
