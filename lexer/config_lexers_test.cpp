// Our lexers of data and configuration files: JSON and INI against
// source-highlight's (differential_test.h); TOML and YAML, which the library
// lacks, by their runs.

#include "lexer/config_lexers.h"

#include <gtest/gtest.h>

#include "lexer/differential_test.h"
#include "lexer/lexer_classes.h"

namespace vekpage {
namespace {

// A sample with a reason also lists our runs, one string for each line; the empty string stands
// for a line without runs, such as "{". Keys are missing from these lists because they stay plain.
const DifferentialSample kJsonSamples[] = {
    {"AnObject",
     "json",
     "json",
     {"{", "  \"name\": \"vekpage\",", "  \"size\": 42,", "  \"ratio\": 1.5e3,",
      "  \"ok\": true, \"none\": null, \"no\": false,", "  \"nested\": {\"a\": 1}", "}"},
     "the library leaves the quotes of a string value plain",
     {"", "string[\"vekpage\"]", "number[42]", "number[1.5e3]",
      "keyword[true] keyword[null] keyword[false]", "number[1]", ""}},
    {"AnArrayOfStrings",
     "json",
     "json",
     {"[\"one\", \"two\"]"},
     "the library takes the strings of an array for keys and leaves them plain",
     {"string[\"one\"] string[\"two\"]"}},
};

// Each sample runs through both parameterized tests in differential_test.cpp: the comparison with
// the library, and the lexing of every line from its saved state.
INSTANTIATE_TEST_SUITE_P(Json, DifferentialTest, ::testing::ValuesIn(kJsonSamples),
                         SampleName);

// The first sample gives no reason, so our runs must equal the library's; the second must differ
// and match its list.
const DifferentialSample kIniSamples[] = {
    {"KeysAndValues",
     "ini",
     "ini",
     {"# a comment", "Name=Files", "Exec=files %U", "Terminal=false", "Version=1.0"}},
    {"SectionsAndSemicolons",
     "ini",
     "ini",
     {"[Desktop Entry]", "; a comment", "Size = 10"},
     "the library shows a section plain and knows no ; comment",
     {"keyword[[Desktop Entry]]", "comment[; a comment]", "type[Size] number[10]"}},
};

INSTANTIATE_TEST_SUITE_P(Ini, DifferentialTest, ::testing::ValuesIn(kIniSamples),
                         SampleName);

TEST(ConfigLexersTest, Toml) {
  // Each line of input has a row of class letters below it. The literal 'C:\' ends at its second
  // quote, as a backslash escapes nothing there. The triple-quoted text makes "[not a table] #"
  // string rather than table and comment, up to the closing quotes.
  const std::string expected =
      "# The project\n"
      "ccccccccccccc\n"
      "[package]\n"
      "kkkkkkkkk\n"
      "name = \"vekpage\" # ours\n"
      "tttt   sssssssss cccccc\n"
      "\"quoted key\".x = 'C:\\'\n"
      "tttttttttttttt   sssss\n"
      "when = 1979-05-27T07:32:00Z\n"
      "tttt   nnnnnnnnnnnnnnnnnnnn\n"
      "on = true\n"
      "tt   kkkk\n"
      "text = \"\"\"\n"
      "tttt   sss\n"
      "[not a table] # \"\"\"\n"
      "sssssssssssssssssss\n"
      "[[bin]]\n"
      "kkkkkkk\n"
      "n = [1, -2.5, +inf]\n"
      "t    n  nnnn   nnn\n";
  const std::unique_ptr<Lexer> lexer = MakeTomlLexer();
  EXPECT_EQ(Annotated(*lexer, TextOf(expected)), Trimmed(expected));
}

TEST(ConfigLexersTest, Yaml) {
  // The doubled quote in 'it''s' keeps one run of 7 bytes, and the # in the URL starts no comment
  // without a blank before it. After "script: |" the indented lines are string whatever they hold;
  // the empty line does not end the block, but "tag" at column 0 does.
  const std::string expected =
      "--- # a document\n"
      "kkk cccccccccccc\n"
      "name: vekpage\n"
      "tttt\n"
      "version: 1.2\n"
      "ttttttt  nnn\n"
      "list:\n"
      "tttt\n"
      "  - true\n"
      "    kkkk\n"
      "  - key: 'it''s' # quoted\n"
      "    ttt  sssssss cccccccc\n"
      "url: http://x/#not-a-comment\n"
      "ttt\n"
      "script: |\n"
      "tttttt\n"
      "  echo a: b # all text\n"
      "  ssssssssssssssssssss\n"
      "\n"
      "\n"
      "    indented more\n"
      "    sssssssssssss\n"
      "tag: !!str 42\n"
      "ttt  kkkkk nn\n"
      "flow: {a: 1, b: null}\n"
      "tttt   t  n  t  kkkk\n";
  const std::unique_ptr<Lexer> lexer = MakeYamlLexer();
  EXPECT_EQ(Annotated(*lexer, TextOf(expected)), Trimmed(expected));
}

}  // namespace
}  // namespace vekpage
