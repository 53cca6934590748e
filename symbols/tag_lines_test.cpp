/*
 * Checks the tag reader on single lines and on a text of several. The single lines stand in a
 * table, each with the Definition it must give or nullopt for none, and one loop runs them all;
 * the last test covers the cutting into lines and the order of the results.
 */
#include "symbols/tag_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vekpage {
namespace {

// One row of the table: a line as ctags might write it and what ReadTagLine must make of it.
struct TagLineCase {
  const char* line;
  std::optional<Definition> expected;
};

// Takes the path last, unlike Definition's own order, so that the many cases without one can leave
// it out.
Definition Def(std::string name, std::string kind, std::string scope,
               std::string language, long long line, long long end,
               std::string path = "") {
  return Definition{std::move(name),
                    std::move(kind),
                    std::move(scope),
                    std::move(language),
                    std::move(path),
                    line,
                    end};
}

// The refused lines fail at different steps: 2.5 as soon as it is read, "2" only at the end, since
// a string under "line" is skipped and no line number was set.
TEST(TagLinesTest, ReadsTheFieldsOfATagAndNothingElse) {
  const TagLineCase cases[] = {
      {R"({"_type": "tag", "name": "add", "path": "a.c", "pattern": "/^static int add(int a) {$/", "file": true, "language": "C", "line": 2, "typeref": "typename:int", "kind": "function", "end": 4})",
       Def("add", "function", "", "C", 2, 4, "a.c")},
      {R"({"_type": "tag", "name": "m", "path": "i.cpp", "line": 4, "kind": "function", "scope": "ns::C", "scopeKind": "class", "end": 4})",
       Def("m", "function", "ns::C", "", 4, 4, "i.cpp")},
      // No end: the finder did not say.
      {R"({"_type":"tag","name":"main","line":7,"kind":"function"})",
       Def("main", "function", "", "", 7, 0)},
      // Escapes, \u as UTF-8 (a surrogate pair too).
      {R"({"_type": "tag", "name": "a\"b\\c\/d\u00e9\ud83d\ude00", "line": 1, "kind": "k\tx"})",
       Def("a\"b\\c/d\xc3\xa9\xf0\x9f\x98\x80", "k\tx", "", "", 1, 0)},
      // Numbers, null and false among the skipped fields.
      {R"({"_type": "tag", "x": -1.5e3, "y": null, "z": false, "name": "n", "line": 3})",
       Def("n", "", "", "", 3, 0)},
      // An end before the start says nothing.
      {R"({"_type": "tag", "name": "n", "line": 9, "end": 3})",
       Def("n", "", "", "", 9, 0)},
      // Not tags.
      {R"({"_type": "ptag", "name": "JSON_OUTPUT_VERSION", "path": "0.0", "pattern": "in development"})",
       std::nullopt},
      {R"({"_type": "tag", "line": 3})", std::nullopt},
      {R"({"_type": "tag", "name": "n"})", std::nullopt},
      {R"({"_type": "tag", "name": "n", "line": 0})", std::nullopt},
      {R"({"_type": "tag", "name": "n", "line": 2.5})", std::nullopt},
      {R"({"_type": "tag", "name": "n", "line": "2"})", std::nullopt},
      // Broken lines.
      {R"({"_type": "tag", "name": "n", "line": 2)", std::nullopt},
      {R"({"_type": "tag", "name": "n", "line": 2} trailing)", std::nullopt},
      {R"({"_type": "tag", "name": "n\q", "line": 2})", std::nullopt},
      {R"({"_type": "tag", "name": "\ud83d", "line": 2})", std::nullopt},
      {R"({"_type": "tag", "name": "n", "line": 2, "o": {}})", std::nullopt},
      {R"({"_type": "tag", "name": "n" "line": 2})", std::nullopt},
      {"", std::nullopt},
      {"ctags: Warning: cannot open input file", std::nullopt},
  };
  for (const TagLineCase& c : cases) {
    // The line is printed on a failure, as the loop gives no other hint of which row it was.
    EXPECT_EQ(ReadTagLine(c.line), c.expected) << c.line;
  }
}

// Broken and empty lines in the middle must not stop the reading.
TEST(TagLinesTest, ReadsEveryTagLineInOrder) {
  // The last line has no line end and must still be read.
  const std::string text =
      "{\"_type\": \"tag\", \"name\": \"b\", \"line\": 5, \"kind\": \"function\"}\n"
      "not json\n"
      "\n"
      "{\"_type\": \"tag\", \"name\": \"a\", \"line\": 1, \"kind\": \"class\", \"end\": "
      "9}";
  EXPECT_EQ(ReadTagLines(text),
            (std::vector<Definition>{Def("b", "function", "", "", 5, 0),
                                     Def("a", "class", "", "", 1, 9)}));
}

}  // namespace
}  // namespace vekpage
