/*
 * Checks which kinds count for guide words and for the index, how missing last lines are worked
 * out, and which name a line gets. Def builds the inputs in place of a finder. The lists are
 * partly out of line order, so the tests also depend on the sorting in WithEnds, both directly and
 * through GuideWords.
 */
#include "symbols/definition_ranges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vekpage {
namespace {

// An end left at 0 means that the finder gave none, which makes WithEnds work it out.
Definition Def(std::string name, std::string kind, long long line, long long end = 0,
               std::string scope = "", std::string language = "") {
  // The values follow the order of the fields in Definition, not that of the parameters; the empty
  // string in the middle is the path.
  return Definition{std::move(name),
                    std::move(kind),
                    std::move(scope),
                    std::move(language),
                    "",
                    line,
                    end};
}

TEST(DefinitionRangesTest, KindsOfGuideWordsAndOfTheIndex) {
  EXPECT_TRUE(IsGuideDefinition(Def("f", "function", 1)));
  EXPECT_TRUE(IsGuideDefinition(Def("f", "func", 1)));
  EXPECT_TRUE(IsGuideDefinition(Def("m", "method", 1)));
  EXPECT_TRUE(IsGuideDefinition(Def("p", "procedure", 1)));
  EXPECT_TRUE(IsGuideDefinition(Def("C", "class", 1)));
  EXPECT_TRUE(IsGuideDefinition(Def("S", "implementation", 1)));
  EXPECT_TRUE(IsGuideDefinition(Def("m", "member", 1, 0, "C", "Python")));
  // The same kind as the line before: the language alone decides.
  EXPECT_FALSE(IsGuideDefinition(Def("x", "member", 1, 0, "point", "C")));
  EXPECT_FALSE(IsGuideDefinition(Def("v", "variable", 1)));
  EXPECT_FALSE(IsGuideDefinition(Def("ns", "namespace", 1)));
  EXPECT_FALSE(IsGuideDefinition(Def("t", "typedef", 1)));
  EXPECT_TRUE(IsIndexDefinition(Def("t", "typedef", 1)));
  EXPECT_TRUE(IsIndexDefinition(Def("e", "enum", 1)));
  EXPECT_TRUE(IsIndexDefinition(Def("f", "function", 1)));
  EXPECT_FALSE(IsIndexDefinition(Def("v", "variable", 1)));
  EXPECT_FALSE(IsIndexDefinition(Def("M", "macro", 1)));
}

TEST(DefinitionRangesTest, AMissingEndIsTheLineBeforeTheNextDefinitionOutsideIt) {
  // As the finder gives a Rust file: no ends, methods scoped by their impl.
  const std::vector<Definition> ranged = WithEnds({
      Def("main", "function", 7),
      Def("S", "struct", 1),
      Def("a", "field", 1, 0, "S"),
      Def("S", "implementation", 2),
      Def("m", "method", 3, 0, "S"),
      Def("given", "function", 9, 12),
  });
  std::vector<std::pair<std::string, long long>> ends;
  // The kind is part of the label because two definitions are named S.
  for (const Definition& d : ranged) ends.emplace_back(d.kind + " " + d.name, d.end);
  EXPECT_EQ(ends, (std::vector<std::pair<std::string, long long>>{
                      {"struct S", 1},
                      {"field a", 1},
                      {"implementation S", 6},
                      {"method m", 6},
                      {"function main", 8},
                      {"function given", 12},
                  }));
}

TEST(DefinitionRangesTest, GuideWordsNameTheInnermostDefinitionOfALine) {
  // A Python file's definitions, as the finder gives them (with ends).
  const GuideWords words({
      Def("Foo", "class", 1, 6, "", "Python"),
      Def("bar", "member", 2, 3, "Foo", "Python"),
      Def("baz", "member", 5, 6, "Foo", "Python"),
      Def("top", "function", 8, 10, "", "Python"),
      Def("x", "variable", 9, 9, "top", "Python"),
      Def("one", "function", 12, 12, "", "Python"),
      Def("outer", "class", 12, 14, "", "Python"),
  });
  const std::vector<std::pair<long long, std::string>> expected = {
      {1, "Foo"}, {2, "bar"},  {3, "bar"},    {4, "Foo"}, {5, "baz"},
      {6, "baz"}, {7, ""},     {8, "top"},    {9, "top"}, {10, "top"},
      {11, ""},   {12, "one"}, {13, "outer"}, {15, ""},
  };
  for (const auto& [line, name] : expected) EXPECT_EQ(words.At(line), name) << line;
  // Without definitions no line has a guide word.
  EXPECT_EQ(GuideWords().At(1), "");
}

TEST(DefinitionRangesTest, WithoutEndsAFunctionRunsToTheNextOrToTheFileEnd) {
  // A shell script's functions.
  const GuideWords words({Def("g", "function", 5), Def("f", "function", 2)});
  EXPECT_EQ(words.At(1), "");
  EXPECT_EQ(words.At(2), "f");
  EXPECT_EQ(words.At(4), "f");
  EXPECT_EQ(words.At(5), "g");
  // Nothing follows g, so its end is kLastLine and any later line is still its own.
  EXPECT_EQ(words.At(100000), "g");
}

}  // namespace
}  // namespace vekpage
