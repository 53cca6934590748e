/*
 * Lexes one small Markdown document with a single lexer, so that open comments and fences carry
 * from line to line, and compares the letters drawn under each line with the expected ones.
 */
#include "lexer/markdown_lexer.h"

#include <gtest/gtest.h>

#include "lexer/lexer_classes.h"

namespace vekpage {
namespace {

// The library has no Markdown: our runs only.
TEST(MarkdownLexerTest, ADocument) {
  // An empty row follows a line without runs. The ``` within the block leaves it open, being
  // shorter than its ```` fence.
  const std::string expected =
      "# vekpage\n"
      "kkkkkkkkk\n"
      "Prints **listings** in *two* columns, `fast`.\n"
      "       kkkkkkkkkkkk    ccccc          ssssss\n"
      "snake_case_name and 2 * 3 * 4 stay plain\n"
      "\n"
      "A title\n"
      "\n"
      "=======\n"
      "kkkkkkk\n"
      "> a quote\n"
      "ccccccccc\n"
      "See [the README](README.md) <!-- a\n"
      "                 sssssssss  cccccc\n"
      "comment --> after\n"
      "ccccccccccc\n"
      "````cpp\n"
      "sssssss\n"
      "int x; // ```\n"
      "sssssssssssss\n"
      "````\n"
      "ssss\n"
      "    indented code\n"
      "    sssssssssssss\n"
      "- an *item*\n"
      "     cccccc\n";
  const std::unique_ptr<Lexer> lexer = MakeMarkdownLexer();
  EXPECT_EQ(Annotated(*lexer, TextOf(expected)), Trimmed(expected));
}

}  // namespace
}  // namespace vekpage
