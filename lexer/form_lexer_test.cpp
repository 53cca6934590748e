/*
 * Checks the form lexer on one small form that has its main constructs in it, by comparing the
 * classes drawn under each line with those expected.
 */
#include "lexer/form_lexer.h"

#include <gtest/gtest.h>

#include "lexer/lexer_classes.h"

namespace vekpage {
namespace {

// The library has no language of form files: our runs only.
TEST(FormLexerTest, AFormsText) {
  // Lines go in pairs, the text and then its classes, so a line that is all plain still needs its
  // empty "\n"; without it, text and classes would change places from there on.
  const std::string expected =
      "object Form1: TForm1\n"
      "kkkkkk\n"
      "  Left = -8\n"
      "         nn\n"
      "  Caption = 'It''s mine'#13#10'line two'\n"
      "            ssssssssssssssssssssssssssss\n"
      "  Font.Height = -11\n"
      "                nnn\n"
      "  Visible = True\n"
      "            kkkk\n"
      "  Items.Strings = (\n"
      "\n"
      "    'one'\n"
      "    sssss\n"
      "    'two')\n"
      "    sssss\n"
      "  Picture.Data = {\n"
      "                 n\n"
      "    0954506E67496D616765\n"
      "    nnnnnnnnnnnnnnnnnnnn\n"
      "    89504E47}\n"
      "    nnnnnnnnn\n"
      "  OnClick = FormClick\n"
      "\n"
      "  inherited Panel1: TPanel\n"
      "  kkkkkkkkk\n"
      "    Item.End = 2.5\n"
      "               nnn\n"
      "    Columns = <\n"
      "\n"
      "      item\n"
      "      kkkk\n"
      "      end>\n"
      "      kkk\n"
      "  end\n"
      "  kkk\n"
      "end\n"
      "kkk\n";
  const std::unique_ptr<Lexer> lexer = MakeFormLexer();
  // The text to lex is taken out of the expectation itself, so the two cannot drift apart. Runs
  // that break LexLine's contract add a "!" to the classes and fail here too.
  EXPECT_EQ(Annotated(*lexer, TextOf(expected)), Trimmed(expected));
}

}  // namespace
}  // namespace vekpage
