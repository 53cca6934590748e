/*
 * Tests the lexers through the functions of lexer.h, and the fake lexer that other tests can use
 * in their place. Most checks lex a line into a token vector, turn the runs into text with Show
 * and compare that text, so a case reads as the line's coloured pieces. A lexer carries its state
 * from one line to the next, so the order of the LexLine calls is part of each test. Where the
 * kinds of the runs cannot be foretold, ExpectWellFormed checks their form alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "lexer/fake_lexer.h"
#include "lexer/languages.h"
#include "test_support/expect_throw.h"

namespace vekpage {
namespace {

using ::testing::Contains;
using ::testing::Not;

// The runs of a line written out as "kind[text]" pieces, so that a failing
// case shows what the lexer made of the line.
std::string Show(std::string_view line, const std::vector<Token>& tokens) {
  // Indexed by the number of the TokenKind, so the order here must follow the enum's; a new kind
  // needs its name at the same place.
  static const char* const kNames[] = {"plain",  "keyword", "type",   "comment",
                                       "string", "number",  "preproc"};
  std::string out;
  for (const Token& token : tokens) {
    if (!out.empty()) out += ' ';
    out += kNames[static_cast<int>(token.kind)];
    out += '[';
    // A token holds begin and end as byte offsets, while substr takes a length. Bytes that no
    // token covers do not show up in the result.
    out += line.substr(token.begin, token.end - token.begin);
    out += ']';
  }
  return out;
}

// Lexes `lines` one after the other with a fresh lexer of `language`.
std::vector<std::string> LexLines(const std::string& language,
                                  const std::vector<std::string>& lines) {
  // One lexer takes all the lines, so a comment left open on one goes on in the next. The token
  // vector is shared too: LexLine has to replace what it holds, or the runs of earlier lines would
  // show again.
  std::unique_ptr<Lexer> lexer = MakeLexer(language);
  std::vector<std::string> shown;
  std::vector<Token> tokens;
  for (const std::string& line : lines) {
    lexer->LexLine(line, tokens);
    shown.push_back(Show(line, tokens));
  }
  return shown;
}

// The rules for a line's runs: none is plain or empty, none reaches past the line, and they stand
// in order without overlap. Two runs that touch must differ in kind: keywords at 0 to 3 and 3 to 5
// should have been one run from 0 to 5.
void ExpectWellFormed(std::string_view line, const std::vector<Token>& tokens) {
  std::uint32_t last_end = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    EXPECT_NE(token.kind, TokenKind::kPlain);
    EXPECT_LT(token.begin, token.end);
    EXPECT_LE(token.end, line.size());
    EXPECT_GE(token.begin, last_end);
    if (i > 0 && tokens[i - 1].end == token.begin) {
      EXPECT_NE(tokens[i - 1].kind, token.kind) << "neighbours of one kind not joined";
    }
    last_end = token.end;
  }
}

// `expected` has one entry for each line, in the form that Show gives; a line without runs would
// be an empty string.
struct LexCase {
  const char* name;
  std::string language;
  std::vector<std::string> lines;
  std::vector<std::string> expected;
};

class LexLinesTest : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexLinesTest, GivesTheRunsOfEachLine) {
  EXPECT_EQ(LexLines(GetParam().language, GetParam().lines), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LexLinesTest,
    ::testing::Values(
        LexCase{"CCommentAcrossLines",
                "c",
                {"int a; /* one", "two", "three */ return 0;"},
                {"type[int] comment[/* one]", "comment[two]",
                 "comment[three */] keyword[return] number[0]"}},
        LexCase{"CStringWithEscapedQuote",
                "c",
                {"s = \"a\\\"b\"; x = 1;"},
                {"string[\"a\\\"b\"] number[1]"}},
        // A word of a few hundred letters makes one of the library's regular
        // expressions give up; the rest of the line keeps its runs, and so
        // does the line after it.
        LexCase{"CVeryLongWord",
                "c",
                {"int " + std::string(300, 'y') + "; return 0;", "int b;"},
                {"type[int] keyword[return] number[0]", "type[int]"}},
        LexCase{"CVeryLongWordInABlockComment",
                "c",
                {"int x; /* " + std::string(300, 'y') + " */ int z;"},
                {"type[int] comment[/* " + std::string(300, 'y') + " */] type[int]"}},
        LexCase{"CPreprocessor",
                "c",
                {"#include <stdio.h>", "#define N 10"},
                {"preproc[#include] string[<stdio.h>]", "preproc[#define] number[10]"}},
        LexCase{"PascalBraceCommentAcrossLines",
                "pascal",
                {"begin { a comment", "  still the comment }", "  x := 'it''s' end;"},
                {"keyword[begin] comment[{ a comment]", "comment[  still the comment }]",
                 "string['it''s'] keyword[end]"}},
        LexCase{"PascalParenStarComment",
                "pascal",
                {"(* one", "two *) begin"},
                {"comment[(* one]", "comment[two *)] keyword[begin]"}},
        LexCase{"DelphiIsPascal", "delphi", {"procedure P;"}, {"keyword[procedure]"}},
        LexCase{
            "DelphiUnitAndClass",
            "pascal",
            {"unit Invoice; // totals",
             "type TLine = class(TObject) private F: Int64; end;"},
            {"keyword[unit] comment[// totals]",
             "keyword[type] keyword[class] keyword[private] type[Int64] keyword[end]"}},
        LexCase{"DelphiStringsDoubleTheirQuote",
                "pascal",
                {"Dir := 'C:\\'; S := 'it''s'#13#10; N := $FF;"},
                {"string['C:\\'] string['it''s'#13#10] number[$FF]"}},
        LexCase{
            "DelphiDirectivesAndCommentsThatDoNotNest",
            "pas",
            {"{$IFDEF DEBUG} (*$R+*) { a { b } x := 1;"},
            {"preproc[{$IFDEF DEBUG}] preproc[(*$R+*)] comment[{ a { b }] number[1]"}},
        LexCase{
            "PythonTripleQuotedString",
            "python",
            {"s = \"\"\"one", "two\"\"\"", "def f(): pass"},
            {"string[ \"\"\"one]", "string[two\"\"\"]", "keyword[def] keyword[pass]"}},
        LexCase{"ShellComment",
                "sh",
                {"# note", "if [ \"$HOME\" ]; then # end"},
                {"comment[# note]",
                 "keyword[if] string[\"$HOME\"] keyword[then] comment[# end]"}},
        LexCase{"GoRawString",
                "go",
                {"s := `one", "two` // c"},
                {"string[`one]", "string[two`] comment[// c]"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LexerTest, RestoredStateLexesAsTheLexerDidThen) {
  std::unique_ptr<Lexer> lexer = MakeLexer("c");
  std::vector<Token> tokens;
  lexer->LexLine("x = 1; /* opens", tokens);
  const LexerState in_comment = lexer->SaveState();
  // Closes the comment, so that the next line shows the lexer back in code before the older state
  // is restored.
  lexer->LexLine("closes */", tokens);
  lexer->LexLine("int", tokens);
  EXPECT_EQ(Show("int", tokens), "type[int]");

  lexer->RestoreState(in_comment);
  lexer->LexLine("int", tokens);
  EXPECT_EQ(Show("int", tokens), "comment[int]");

  // Another lexer of the language takes the state too.
  std::unique_ptr<Lexer> other = lexer->NewLexer();
  // The same saved state is restored a second time, into a lexer that has seen no line: restoring
  // must not use the state up or tie it to the lexer that saved it.
  other->RestoreState(in_comment);
  other->LexLine("int */", tokens);
  EXPECT_EQ(Show("int */", tokens), "comment[int */]");
}

TEST(LexerTest, RestartAndTheEmptyStateAreTheStartOfAFile) {
  std::unique_ptr<Lexer> lexer = MakeLexer("c");
  std::vector<Token> tokens;
  // Saved before any line is lexed, as the measure for what Restart must bring back.
  const LexerState start = lexer->SaveState();
  EXPECT_TRUE(start.SameAs(lexer->SaveState()));
  lexer->LexLine("/* open", tokens);
  EXPECT_FALSE(start.SameAs(lexer->SaveState()));
  lexer->Restart();
  EXPECT_TRUE(start.SameAs(lexer->SaveState()));
  lexer->LexLine("int", tokens);
  EXPECT_EQ(Show("int", tokens), "type[int]");

  // Opens a comment again, so that restoring the empty state has something to undo; without this
  // line the check would pass even if RestoreState did nothing.
  lexer->LexLine("/* open", tokens);
  lexer->RestoreState(LexerState());
  lexer->LexLine("int", tokens);
  EXPECT_EQ(Show("int", tokens), "type[int]");
}

// A state stands for what the next line depends on, not for the text that led to it: both lexers
// are inside a block comment, though their lines differ in words and length. Once one of them
// closes its comment, the states must differ.
TEST(LexerTest, SameStatesAfterDifferentLines) {
  std::unique_ptr<Lexer> a = MakeLexer("c");
  std::unique_ptr<Lexer> b = MakeLexer("c");
  std::vector<Token> tokens;
  a->LexLine("/* one", tokens);
  b->LexLine("/* two, other words", tokens);
  EXPECT_TRUE(a->SaveState().SameAs(b->SaveState()));
  b->LexLine("*/", tokens);
  EXPECT_FALSE(a->SaveState().SameAs(b->SaveState()));
}

TEST(LexerTest, AVeryLongLineIsLexedInPartAndTheNextLineStillLexes) {
  std::unique_ptr<Lexer> lexer = MakeLexer("c");
  std::string line;
  // Seven bytes a time make a line of 700,000 bytes.
  for (int i = 0; i < 100000; ++i) line += "x = 1; ";
  std::vector<Token> tokens;
  lexer->LexLine(line, tokens);
  ExpectWellFormed(line, tokens);
  ASSERT_FALSE(tokens.empty());
  // Only the first run is compared, since the lexer may stop before the line's end. It is the 1 at
  // offset 4, so the line's first seven bytes are enough for Show.
  EXPECT_EQ(Show(line.substr(0, 7), {tokens[0]}), "number[1]");
  lexer->LexLine("int", tokens);
  EXPECT_EQ(Show("int", tokens), "type[int]");
}

TEST(LexerTest, ACommentOpenedFarRightInALongLineGoesOnOnTheNextLine) {
  std::unique_ptr<Lexer> lexer = MakeLexer("c");
  std::vector<Token> tokens;
  // The long word fills bytes 0 to 699, which puts int at 701 and the comment's opening at 705.
  // The lexer must still see that opening, or the next line would start as code.
  const std::string line = std::string(700, 'x') + " int /* open";
  lexer->LexLine(line, tokens);
  ExpectWellFormed(line, tokens);
  EXPECT_EQ(Show(line, tokens), "type[int] comment[/* open]");
  lexer->LexLine("int */ int", tokens);
  EXPECT_EQ(Show("int */ int", tokens), "comment[int */] type[int]");
}

// Only the form of the runs is checked, as the same lines mean something else in each language.
// They include an empty line and bytes that are not valid UTF-8, with a sequence cut off at the
// line's end. Each language keeps one lexer for all the lines, so whatever a line leaves open
// reaches the ones after it.
TEST(LexerTest, EveryLanguageLoadsAndLexesWellFormedRuns) {
  const std::vector<std::string> names = LanguageNames();
  const std::vector<std::string> lines = {
      "int main() { /* c */ return 0; } // x", "  s = \"a\\\"b\" + 'c' # d -- e ; f", "",
      "\t\xff\xfe bytes \x01 of no text \xe2\x82", "end"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::unique_ptr<Lexer> lexer = MakeLexer(name);
    std::vector<Token> tokens;
    for (const std::string& line : lines) {
      lexer->LexLine(line, tokens);
      ExpectWellFormed(line, tokens);
    }
  }
}

TEST(LexerTest, TheNamesHoldTheLanguagesOfTheDataFolder) {
  const std::vector<std::string> names = LanguageNames();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // A set drops duplicates, so equal sizes mean that no name is listed twice, for example by both
  // our languages and the library's.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  for (const char* name : {"c", "cpp", "pascal", "delphi", "python", "sh", "java",
                           "javascript", "go", "rust", "sql", "makefile"}) {
    EXPECT_THAT(names, Contains(name));
    EXPECT_TRUE(IsLanguageName(name)) << name;
  }
  EXPECT_THAT(names, Not(Contains("nonsense")));
  EXPECT_FALSE(IsLanguageName("nonsense"));
  EXPECT_FALSE(IsLanguageName(""));
  // Asking for an unknown name adds nothing to the list.
  EXPECT_EQ(LanguageNames(), names);
}

TEST(LexerTest, AnUnknownLanguageIsRefused) {
  EXPECT_THROW_MSG(MakeLexer("nonsense"), std::invalid_argument,
                   "Unknown highlighting language: nonsense");
}

TEST(LexerTest, CLexesInParallel) {
  EXPECT_TRUE(MakeLexer("c")->LexesInParallel());
  EXPECT_TRUE(MakeLexer("pascal")->LexesInParallel());
}

// An empty `language` means that neither the name nor the first line tells the language.
struct FileCase {
  std::string file_name;
  std::string first_line;
  std::string language;
};

class LanguageForFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(LanguageForFileTest, ByNameElseByFirstLine) {
  EXPECT_EQ(LanguageForFile(GetParam().file_name, GetParam().first_line),
            GetParam().language);
}

// The name goes first: UNIT1.PAS is pascal although its first line names sh. An ending that tells
// nothing, as in tool.xyz, leaves it to the first line, where the interpreter counts without its
// folder, its options or env before it. In /src.d/tool the dot belongs to the folder and is no
// ending. The cases are named by their index, because a test's name cannot hold the slashes and
// dots of a path.
INSTANTIATE_TEST_SUITE_P(
    Files, LanguageForFileTest,
    ::testing::Values(
        FileCase{"/src/main.c", "", "c"}, FileCase{"/src/unit1.pas", "", "pascal"},
        FileCase{"C:\\SRC\\UNIT1.PAS", "", "pascal"},
        FileCase{"/src/UNIT1.PAS", "#!/bin/sh", "pascal"},
        FileCase{"/src/project1.dpr", "", "pascal"}, FileCase{"/src/a.cpp", "", "cpp"},
        FileCase{"/src/a.hpp", "", "cpp"}, FileCase{"/src/a.py", "", "python"},
        FileCase{"/src/Main.java", "", "java"}, FileCase{"/src/a.js", "", "javascript"},
        FileCase{"/src/a.go", "", "go"}, FileCase{"/src/Makefile", "", "makefile"},
        FileCase{"/src/build", "#!/bin/sh", "sh"},
        FileCase{"/src/build", "#!/bin/bash -e", "bash"},
        FileCase{"/src/tool", "#!/usr/bin/env python3", "python"},
        FileCase{"/src/tool.xyz", "#!/usr/bin/perl -w", "perl"},
        FileCase{"/src.d/tool", "", ""}, FileCase{"/src/notes.xyz", "plain words", ""},
        FileCase{"/src/unit1.dfm", "object Form1: TForm1", "dfm"},
        FileCase{"/src/UNIT1.DFM", "", "dfm"}, FileCase{"/src/main.lfm", "", "dfm"},
        FileCase{"/src/.profile", "", ""}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(FakeLexerTest, RulesAndState) {
  // Shared with the lexer, so that the test can read the counts the lexer writes.
  auto log = std::make_shared<FakeLexerLog>();
  FakeLexer lexer(log);
  std::vector<Token> tokens;
  const auto lex = [&](std::string_view line) {
    lexer.LexLine(line, tokens);
    return Show(line, tokens);
  };
  EXPECT_EQ(lex("BEGIN x := 'a' + 12 { c"),
            "keyword[BEGIN] string['a'] number[12] comment[{ c]");
  // Saved inside the brace comment that the first line leaves open.
  const LexerState open = lexer.SaveState();
  EXPECT_EQ(lex("still } END"), "comment[still }] keyword[END]");
  EXPECT_EQ(lex("#if X"), "preproc[#if X]");
  lexer.RestoreState(open);
  // The same opening was a directive two lines before; in the restored comment it is plain comment
  // text.
  EXPECT_EQ(lex("#if"), "comment[#if]");
  // One for each call of lex; saving and restoring a state neither add to the count nor set it
  // back.
  EXPECT_EQ(log->lines, 4);
  EXPECT_EQ(log->lines_elsewhere, 0);
}

}  // namespace
}  // namespace vekpage
