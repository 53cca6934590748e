/*
 * Checks MatchesGlob in two ways. A slow recursive matcher, Reference over ReferenceWhole, gives
 * the expected answer for each pair of short strings that AllStrings builds, and the two must
 * agree. Longer patterns and paths, where that recursion would cost too much, are checked against
 * answers written by hand. The helpers keep no state, so the tests can run in any order.
 */
#include "project/glob.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vekpage {
namespace {

// The rules written as a plain backtracking search: the meaning the fast
// matcher must keep, checked only on short texts where the search is cheap.
bool ReferenceWhole(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.substr(0, 2) == "**") {
    const std::string_view rest = pattern.substr(2);
    if (!rest.empty() && rest[0] == '/' && ReferenceWhole(rest.substr(1), text))
      return true;
    // The bound includes text.size(), so "**" may take the whole text and leave an empty rest to
    // match.
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (ReferenceWhole(rest, text.substr(i))) return true;
    }
    return false;
  }
  if (pattern[0] == '*') {
    for (std::size_t i = 0;; ++i) {
      if (ReferenceWhole(pattern.substr(1), text.substr(i))) return true;
      if (i == text.size() || text[i] == '/') return false;
    }
  }
  // Must follow the star cases, which can match empty text; it also guards text[0] below.
  if (text.empty()) return false;
  if (pattern[0] == '?')
    return text[0] != '/' && ReferenceWhole(pattern.substr(1), text.substr(1));
  return pattern[0] == text[0] && ReferenceWhole(pattern.substr(1), text.substr(1));
}

bool Reference(std::string_view pattern, std::string_view path) {
  while (pattern.size() > 1 && pattern.back() == '/') pattern.remove_suffix(1);
  if (pattern.empty()) return false;
  std::vector<std::string_view> candidates;
  if (pattern.find('/') == std::string_view::npos) {
    std::size_t start = 0;
    // With "<=", an empty path still gives one empty part, and "a/" gives "a" and "".
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string_view::npos) end = path.size();
      candidates.push_back(path.substr(start, end - start));
      start = end + 1;
    }
  } else {
    candidates.push_back(path);
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (path[i] == '/') candidates.push_back(path.substr(0, i));
    }
  }
  for (std::string_view text : candidates) {
    if (ReferenceWhole(pattern, text)) return true;
  }
  return false;
}

// Every string of up to `max_length` characters from `alphabet`.
std::vector<std::string> AllStrings(std::string_view alphabet, std::size_t max_length) {
  std::vector<std::string> all{""};
  // By index, since push_back may move the strings and would invalidate iterators.
  for (std::size_t from = 0; from < all.size(); ++from) {
    if (all[from].size() == max_length) continue;
    for (char c : alphabet) all.push_back(all[from] + c);
  }
  return all;
}

TEST(GlobTest, AgreesWithTheBacktrackingSearchOnEveryShortPatternAndPath) {
  // 1365 patterns by 364 paths: 496,860 pairs.
  const std::vector<std::string> patterns = AllStrings("a*?/", 5);
  const std::vector<std::string> paths = AllStrings("ab/", 5);
  int matched = 0;
  for (const std::string& pattern : patterns) {
    for (const std::string& path : paths) {
      const bool expected = Reference(pattern, path);
      ASSERT_EQ(MatchesGlob(pattern, path), expected) << pattern << " on " << path;
      matched += expected ? 1 : 0;
    }
  }
  // Both answers are well represented, so agreement means something.
  EXPECT_GT(matched, 10000);
  EXPECT_LT(matched, static_cast<int>(patterns.size() * paths.size()) - 10000);
}

std::string DeepPath(int depth, std::string_view name) {
  std::string path;
  for (int i = 0; i < depth; ++i) path += "d" + std::to_string(i) + "/";
  return path + std::string(name);
}

std::string ManyDoubleStars(int count, std::string_view last) {
  std::string pattern;
  for (int i = 0; i < count; ++i) pattern += "**/";
  return pattern + std::string(last);
}

// Each "**" multiplied a backtracking search by the path's length: these
// would not end in a lifetime that way, and are a few thousand steps here.
TEST(GlobTest, ManyDoubleStarsOnADeepPathAreAnsweredAtOnce) {
  const std::string path = DeepPath(60, "x.c");
  EXPECT_FALSE(MatchesGlob(ManyDoubleStars(12, "b"), path));
  EXPECT_TRUE(MatchesGlob(ManyDoubleStars(12, "x.c"), path));
  EXPECT_TRUE(MatchesGlob(ManyDoubleStars(12, "d59"), path));
  // The cut path ends in "d26/d2", so no part is "x.c".
  EXPECT_FALSE(MatchesGlob(ManyDoubleStars(70, "x.c"), path.substr(0, 100)));
  EXPECT_FALSE(MatchesGlob("*a*a*a*a*a*a*a*a*a*a*a*a*b", std::string(200, 'a')));
  EXPECT_TRUE(MatchesGlob("*a*a*a*a*a*a*a*a*a*a*a*a*", std::string(200, 'a')));
}

}  // namespace
}  // namespace vekpage
