// Our Pascal lexer, against our definition of Delphi for source-highlight
// (lexer/languages/delphi.lang) sample by sample (differential_test.h).

#include "lexer/pascal_lexer.h"

#include <gtest/gtest.h>

#include "lexer/differential_test.h"
#include "lexer/lexer_classes.h"

namespace vekpage {
namespace {

// Two checks on the lexer that MakePascalLexer returns. The table feeds DifferentialTest: each
// sample holds a name, the language, the library's definition to compare with, and source lines.
// Where the two lexers are meant to differ, a sample adds the reason and the runs expected of
// ours, one string for each source line. TheHardCases needs no library: it compares one annotated
// text with masks written by hand.
const DifferentialSample kPascalSamples[] = {
    {"AUnit",
     "pascal",
     "delphi",
     {"unit Checksums;",
      "",
      "interface",
      "",
      "uses",
      "  SysUtils, Classes;",
      "",
      "type",
      "  TSum = class(TObject)",
      "  private",
      "    FValue: Cardinal;",
      "  public",
      "    constructor Create;",
      "    function Add(const S: string): Integer;",
      "    property Value: Cardinal read FValue;",
      "  end;",
      "",
      "implementation",
      "",
      "constructor TSum.Create;",
      "begin",
      "  inherited Create;",
      "  FValue := 7;",
      "end;",
      "",
      "end."}},
    {"CommentsOfThreeKinds",
     "pascal",
     "delphi",
     {"{ a brace comment", "  over two lines }", "(* a paren comment *) x := 1;",
      "y := 2; // to the end { not a comment }", "(* one { brace } inside *)",
      "{ (* a paren inside *) }"}},
    {"Directives",
     "pascal",
     "delphi",
     {"{$IFDEF DEBUG}", "{$R *.dfm}", "(*$R+*)", "{$IFNDEF FPC} {$DEFINE X} {$ENDIF}",
      "{$I-}", "{$ifdef multi", "  line}"}},
    {"StringsAndCharacterCodes",
     "pascal",
     "delphi",
     {"Path := 'C:\\';", "S := 'it''s';", "Line := 'a' + #13#10 + 'b';",
      "Tab := #9; Cr := #$0D;", "Empty := '';"}},
    {"Numbers",
     "pascal",
     "delphi",
     {"A := 42; B := $FF; C := 3.14; D := 1.5e10; E := 2E-3;", "for I := 1 to 10 do",
      "R := [1..10];"}},
    {"WordsInAnyCase",
     "pascal",
     "delphi",
     {"BEGIN End; Begin", "var X: INTEGER; Y: integer; Z: Integer;",
      "if A and not B then Exit else Result := nil;",
      "try Foo; except on E: Exception do Raise; end;"}},
    {"AnEscapedIdentifier",
     "pascal",
     "delphi",
     {"&begin := &type;"},
     "the library takes the words after & as keywords; & makes them identifiers",
     {""}},
};

// ValuesIn makes one test of each sample, so a new table entry needs no other change. GoogleTest
// wants the names from SampleName unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pascal, DifferentialTest, ::testing::ValuesIn(kPascalSamples),
                         SampleName);

TEST(PascalLexerTest, TheHardCases) {
  // Text lines alternate with masks whose letters stand under the bytes they class: s string, c
  // comment, p preprocessor, n number. The backslash in 'C:\' does not keep the quote from
  // closing, so the mask has five s. Codes and quoted text that touch make one string:
  // #13#10'x'#$0D is 3 + 3 + 3 + 4 = 13 bytes. The star of an opening (* cannot also close it, so
  // (*) stays open until the later *).
  const std::string expected =
      "Path := 'C:\\'; // the root\n"
      "        sssss  ccccccccccc\n"
      "{$IFDEF WINDOWS} { comment\n"
      "pppppppppppppppp ccccccccc\n"
      "  goes on } x := (* *) 1; (*$R+*)\n"
      "ccccccccccc      ccccc n  ppppppp\n"
      "S := #13#10'x'#$0D; N := $7F;\n"
      "     sssssssssssss       nnn\n"
      "(*) still a comment *)\n"
      "cccccccccccccccccccccc\n"
      "X := 12abc;\n";
  const std::unique_ptr<Lexer> lexer = MakePascalLexer();
  // The text ends with 12abc, which gets no mark at all. The added newline is its empty mask line
  // and makes the eleven lines six pairs.
  EXPECT_EQ(Annotated(*lexer, TextOf(expected + "\n")), Trimmed(expected + "\n"));
}

}  // namespace
}  // namespace vekpage
