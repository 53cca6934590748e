/*
 * Checks the diff lexer on whole diffs, line by line with its state saved and restored, and
 * against the library's lexer, and checks which first lines are taken for a diff. The whole diffs
 * go through ExpectLines, where a line has one class throughout. Their order matters, since a hunk
 * header sets counts that the following lines use up, and the same "--- x" is a removed line
 * inside a hunk and a file header outside.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lexer/differential_test.h"
#include "lexer/lexer_classes.h"
#include "lexer/diff_lexer.h"

namespace vekpage {
namespace {

// A diff's lines are each of one class; `lines` pairs each line with its
// class letter (see ClassLetter).
void ExpectLines(const std::vector<std::pair<std::string, char>>& lines) {
  // Both strings are built in step, and one lexer reads the whole text, so the counts of a hunk
  // carry from line to line.
  std::string text;
  std::string expected;
  for (const auto& [line, letter] : lines) {
    text += line + "\n";
    // A classed line gets its letter once for each byte, so "+z" is followed by "++"; a plain line
    // gets an empty row.
    expected += line + "\n" + std::string(letter == ' ' ? 0 : line.size(), letter) + "\n";
  }
  const std::unique_ptr<Lexer> lexer = MakeDiffLexer();
  EXPECT_EQ(Annotated(*lexer, text), expected);
}

// The first hunk starts with 5 old and 5 new lines. Context takes one of each, "-" an old one and
// "+" a new one, so the empty line brings both to 0. The second starts at 0 old and 2 new, and its
// two added lines end it, which leaves "-- " plain.
TEST(DiffLexerTest, GitDiffWithTheHardCases) {
  ExpectLines({
      {"diff --git a/db/init.sql b/db/init.sql", 'f'},
      {"index 3b18e51..a9c2f07 100644", 'f'},
      {"--- a/db/init.sql", 'f'},
      {"+++ b/db/init.sql", 'f'},
      {"@@ -1,5 +1,5 @@ create table", 'h'},
      {" create table t (", ' '},
      // A removed SQL comment and an added one look like file headers.
      {"--- the key", '-'},
      {"+++ the new key", '+'},
      {"   id integer primary key", ' '},
      {"-  name text", '-'},
      {"+  name text not null", '+'},
      {"", ' '},  // a context line whose blank an editor took
      {"\\ No newline at end of file", ' '},
      {"diff --git a/README b/README", 'f'},
      {"new file mode 100644", 'f'},
      {"index 0000000..e69de29", 'f'},
      {"--- /dev/null", 'f'},
      {"+++ b/README", 'f'},
      {"@@ -0,0 +1,2 @@", 'h'},
      {"+@@ not a hunk", '+'},
      {"+diff --git not a header", '+'},
      // After the hunk's lines, text is text again.
      {"-- ", ' '},
      {"2.39.2", ' '},
  });
}

// A count left out is 1, so "@@ -3 +3 @@" covers one removed and one added line and the text after
// it is plain. The "@@@" header gives no counts: lines go by their first byte, which makes " +b"
// plain, until "Index: " ends that state.
TEST(DiffLexerTest, DiffUAndHunksWithoutCounts) {
  ExpectLines({
      {"--- old.c\t2024-01-01 10:00:00", 'f'},
      {"+++ new.c\t2024-01-01 10:05:00", 'f'},
      {"@@ -3 +3 @@", 'h'},
      {"-int x;", '-'},
      {"+long x;", '+'},
      {"plain text after the hunk", ' '},
      {"@@@ -1,2 -1,2 +1,3 @@@", 'h'},
      {"- a", '-'},
      {" +b", ' '},
      {"++c", '+'},
      {"Index: trunk/x.c", 'f'},
      {"===================================================================", 'f'},
      {"rename from a.c", 'f'},
      {"rename to b.c", 'f'},
      {"similarity index 90%", 'f'},
      {"Binary files a/x.png and b/x.png differ", 'f'},
  });
}

TEST(DiffLexerTest, TheStateBetweenLinesIsAValue) {
  const std::unique_ptr<Lexer> lexer = MakeDiffLexer();
  std::vector<Token> tokens;
  lexer->LexLine("@@ -1,2 +1,2 @@", tokens);
  const LexerState in_hunk = lexer->SaveState();
  EXPECT_NE(in_hunk.data(), nullptr);
  // This removed line takes the counts from 2 old and 2 new to 1 and 2.
  lexer->LexLine("--- x", tokens);
  EXPECT_EQ(tokens, (std::vector<Token>{{0, 5, TokenKind::kDeleted}}));
  // A copy in another lexer goes on from the same place.
  const std::unique_ptr<Lexer> other = lexer->NewLexer();
  // The state restored is the one from before "--- x", so the other lexer has to read that line
  // again to catch up with the first.
  other->RestoreState(in_hunk);
  other->LexLine("--- x", tokens);
  EXPECT_EQ(tokens, (std::vector<Token>{{0, 5, TokenKind::kDeleted}}));
  EXPECT_TRUE(other->SaveState().SameAs(lexer->SaveState()));
  // From 1 old and 2 new, " y" leaves 0 and 1 and "+z" leaves none, so "+++ w" is read outside the
  // hunk.
  other->LexLine(" y", tokens);
  other->LexLine("+z", tokens);
  other->LexLine("+++ w", tokens);
  // Both lines counted down: the hunk is over and the state is a file's start.
  EXPECT_EQ(tokens, (std::vector<Token>{{0, 5, TokenKind::kFileHeader}}));
  EXPECT_TRUE(other->SaveState().SameAs(LexerState()));
  EXPECT_TRUE(lexer->LexesInParallel());
}

TEST(DiffLexerTest, WhatLooksLikeADiff) {
  // A hash needs 40 hex digits, then a blank or the end of the line, so the one of 16 digits
  // fails. "--- " fails because no name follows it.
  const std::pair<const char*, bool> cases[] = {
      {"diff --git a/x b/x", true},
      {"--- a/x", true},
      {"--- x.c\t2024-01-01", true},
      {"@@ -1 +1 @@", true},
      {"Index: x.c", true},
      {"From 0123456789abcdef0123456789abcdef01234567 Mon Sep 17 00:00:00 2001", true},
      {"commit 0123456789abcdef0123456789abcdef01234567", true},
      {"commit 0123456789abcdef0123456789abcdef01234567 (HEAD -> main)", true},
      {"commit 0123456789abcdef", false},
      {"commit message", false},
      {"From: someone", false},
      {"---", false},
      {"--- ", false},
      {"----", false},
      {"diff", false},
      {"# --- a/x", false},
      {"", false},
  };
  for (const auto& [line, diff] : cases) EXPECT_EQ(LooksLikeDiff(line), diff) << line;
}

// The hunk's 2 old and 2 new lines make "--- a comment" deleted, although "--- a/x.sql" above is a
// file header. The last line is context and has no runs.
const DifferentialSample kDiffSamples[] = {
    {"AGitDiff",
     "diff",
     "diff",
     {"diff --git a/x.sql b/x.sql", "--- a/x.sql", "+++ b/x.sql", "@@ -1,2 +1,2 @@",
      "--- a comment", "+select 1;", " end;"},
     "the library's elements of a diff (oldfile, newfile, difflines) are none of the "
     "page's classes, so it styles nothing",
     {"fileheader[diff --git a/x.sql b/x.sql]", "fileheader[--- a/x.sql]",
      "fileheader[+++ b/x.sql]", "hunk[@@ -1,2 +1,2 @@]", "deleted[--- a comment]",
      "inserted[+select 1;]", ""}},
};

INSTANTIATE_TEST_SUITE_P(Diff, DifferentialTest, ::testing::ValuesIn(kDiffSamples),
                         SampleName);

}  // namespace
}  // namespace vekpage
