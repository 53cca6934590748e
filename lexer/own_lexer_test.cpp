/*
 * Tests the word sets, the run collector and the lexers that OwnLanguages lists. The first tests
 * compare small inputs with results worked out by hand. The later ones feed generated lines to
 * whole lexers and check properties that must hold whatever the language: ordered, non-empty,
 * joined runs, and the same runs again when a second lexer starts from a saved state.
 */
#include "lexer/own_lexer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "lexer/differential_test.h"
#include "lexer/own_languages.h"

namespace vekpage {
namespace {

TEST(WordSetTest, HoldsItsWordsOnly) {
  const WordSet words{"if", "int", "i", "while", "_Bool"};
  for (const char* word : {"if", "int", "i", "while", "_Bool"})
    EXPECT_TRUE(words.Contains(word));
  // The set has words of 1, 2, 3 and 5 bytes, so "", "ints" and "whil" fall at the length check,
  // while "in" and "_bool" pass it and must be refused by their bytes.
  for (const char* word : {"", "I", "If", "in", "ints", "whil", "_bool", "x"}) {
    EXPECT_FALSE(words.Contains(word)) << word;
  }
}

TEST(WordSetTest, IgnoringCase) {
  const WordSet words({"begin", "end"}, true);
  for (const char* word : {"begin", "BEGIN", "Begin", "eNd"})
    EXPECT_TRUE(words.Contains(word));
  // "beg" has the length of "end" and is refused by its bytes; the accented word is six bytes
  // long, a length the set lacks.
  for (const char* word : {"beg", "ends", "b\xc3\xa9gin"})
    EXPECT_FALSE(words.Contains(word));
}

TEST(WordSetTest, WordsLongerThanAKeyAndWordsOfEveryLength) {
  // Words of 1 to 30 bytes, those past 16 bytes kept beside the table.
  const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<std::string> texts;
  for (std::size_t size = 1; size <= 30; ++size) texts.push_back(letters.substr(0, size));
  // The views point into the strings of texts, so they are taken once texts has stopped growing,
  // and texts must outlive both sets.
  std::vector<std::string_view> views(texts.begin(), texts.end());
  const WordSet words = WordSet::Joined({views});
  const WordSet folded = WordSet::Joined({views}, true);
  for (const std::string& text : texts) {
    EXPECT_TRUE(words.Contains(text)) << text;
    std::string upper = text;
    for (char& c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(folded.Contains(upper)) << upper;
    EXPECT_EQ(words.Contains(upper), upper == text) << upper;
    // One byte more, one byte less at the end, one byte changed anywhere.
    EXPECT_EQ(words.Contains(text + "!"), false) << text;
    for (std::size_t k = 0; k < text.size(); ++k) {
      std::string changed = text;
      // No text contains '_', so this always makes a different word of the same length, which
      // passes the length check and tests the comparison at each position, in the table and in the
      // long list.
      changed[k] = '_';
      EXPECT_FALSE(words.Contains(changed)) << changed;
      EXPECT_FALSE(folded.Contains(changed)) << changed;
    }
  }
  EXPECT_FALSE(words.Contains(letters));
  // A stored word also has 25 bytes, so this one is refused by its second byte, whereas the 36
  // bytes of letters match no stored length.
  EXPECT_FALSE(words.Contains(std::string(25, 'a')));
}

TEST(WordSetTest, OfKindsGivesEachWordTheKindOfItsFirstSet) {
  // "string" is in both sets, so its kind shows which set wins.
  const WordSet keywords({"begin", "string", "end"}, true);
  const WordSet types({"integer", "string", "char"}, true);
  const WordSet words =
      WordSet::OfKinds({{&keywords, TokenKind::kKeyword}, {&types, TokenKind::kType}});
  EXPECT_EQ(words.KindOf("Begin"), TokenKind::kKeyword);
  EXPECT_EQ(words.KindOf("STRING"), TokenKind::kKeyword);
  EXPECT_EQ(words.KindOf("Integer"), TokenKind::kType);
  EXPECT_EQ(words.KindOf("char"), TokenKind::kType);
  EXPECT_EQ(words.KindOf("chars"), TokenKind::kPlain);
  EXPECT_EQ(words.KindOf(""), TokenKind::kPlain);
  EXPECT_EQ(keywords.KindOf("end"), TokenKind::kKeyword);
  // Nothing asks for folding here: the new set takes it from types, so "CHAR" is still found.
  const WordSet exact = WordSet::OfKinds({{&types, TokenKind::kType}});
  EXPECT_EQ(exact.KindOf("CHAR"), TokenKind::kType);
}

TEST(RunsTest, DropsPlainAndEmptyRunsAndJoinsNeighboursOfOneKind) {
  // Starts with a stale token to show that the Runs constructor clears the vector.
  std::vector<Token> tokens{{0, 1, TokenKind::kNumber}};
  Runs runs(tokens);
  EXPECT_TRUE(tokens.empty());
  runs.Add(0, 2, TokenKind::kKeyword);
  runs.Add(2, 4, TokenKind::kKeyword);
  runs.Add(4, 5, TokenKind::kPlain);
  runs.Add(5, 5, TokenKind::kString);
  // Begins at 6 while the last run kept ends at 4, so it stays separate although the kind is the
  // same; the next run touches it at 8 but differs in kind.
  runs.Add(6, 8, TokenKind::kKeyword);
  runs.Add(8, 9, TokenKind::kComment);
  EXPECT_EQ(tokens, (std::vector<Token>{{0, 4, TokenKind::kKeyword},
                                        {6, 8, TokenKind::kKeyword},
                                        {8, 9, TokenKind::kComment}}));
}

// Lines made of the pieces that open and close our languages' constructs,
// in any order: every lexer of ours gives well-formed runs for them, and
// lexes each line from its saved state as it did in one go.
TEST(OwnLexerTest, AnyPiecesLexToWellFormedRunsAndRestorableStates) {
  const std::vector<std::string> pieces = {
      "/*",   "*/",       "//",     "///",  "/**",      "\"",     "'",     "\\",
      "`",    "R\"x(",    ")x\"",   "#",    "#if 0",    "#endif", "#else", "@\"",
      "$@\"", "\"\"\"",   "r#\"",   "\"#",  "b'",       "'a",     "${",    "}",
      "{",    "0x1F",     "1.5e-3", "10UL", "1'000",    ".5",     "int",   "return",
      "x",    " ",        "\t",     "\xff", "\xe2\x82", "/",      "/re/g", "[",
      "]",    "(",        ")",      "@end", "$",        "a$b",    "\r",    "(*",
      "*)",   "#include", "<",      ">",    "u8R\"(",   ")\""};
  // A fixed seed gives the same lines on each run, so a failure can be repeated.
  std::mt19937 random(25);
  std::vector<std::string> lines;
  for (int i = 0; i < 400; ++i) {
    std::string line;
    // 0 to 11 pieces, so empty lines occur too, also while a construct is open.
    const int count = static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) line += pieces[random() % pieces.size()];
    lines.push_back(line);
  }
  for (const OwnLanguage& language : OwnLanguages()) {
    SCOPED_TRACE(std::string(language.human_name));
    std::unique_ptr<Lexer> lexer = language.make();
    EXPECT_TRUE(lexer->LexesInParallel());
    EXPECT_TRUE(lexer->LexesQuickly());
    std::vector<Token> tokens;
    std::vector<LexerState> states;
    std::vector<std::vector<Token>> in_one_go;
    for (const std::string& line : lines) {
      // Saved before the line is lexed: states[i] is what line i starts from, not what it leaves
      // behind.
      states.push_back(lexer->SaveState());
      lexer->LexLine(line, tokens);
      in_one_go.push_back(tokens);
      std::uint32_t last_end = 0;
      for (std::size_t t = 0; t < tokens.size(); ++t) {
        ASSERT_NE(tokens[t].kind, TokenKind::kPlain) << line;
        ASSERT_LT(tokens[t].begin, tokens[t].end) << line;
        ASSERT_LE(tokens[t].end, line.size()) << line;
        ASSERT_GE(tokens[t].begin, last_end) << line;
        if (t > 0 && tokens[t - 1].end == tokens[t].begin) {
          ASSERT_NE(tokens[t - 1].kind, tokens[t].kind) << line;
        }
        last_end = tokens[t].end;
      }
    }
    std::unique_ptr<Lexer> other = lexer->NewLexer();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Restoring before every line keeps other from leaning on what its own previous line left,
      // so a state that saves too little shows up as different tokens.
      other->RestoreState(states[i]);
      other->LexLine(lines[i], tokens);
      ASSERT_EQ(tokens, in_one_go[i]) << "line " << i + 1 << ": " << lines[i];
    }
    // Back to the start.
    lexer->Restart();
    // After Restart the state is a default OwnState, which SaveState gives as an empty LexerState.
    EXPECT_TRUE(lexer->SaveState().SameAs(LexerState()));
  }
}

// C's family lexes a line of any length whole, in one sweep.
TEST(OwnLexerTest, AVeryLongLineIsLexedWhole) {
  std::string line;
  for (int i = 0; i < 100000; ++i) line += "x = 1; ";
  line += "/* open";
  for (const char* name :
       {"c", "cpp", "objc", "java", "csharp", "javascript", "typescript", "go", "rust"}) {
    std::unique_ptr<Lexer> lexer = OwnLanguageNamed(name)->make();
    std::vector<Token> tokens;
    lexer->LexLine(line, tokens);
    // One number run for each of the 100000 repeats, plus the open comment; names, operators and
    // blanks give no run.
    ASSERT_EQ(tokens.size(), 100001u) << name;
    EXPECT_EQ(ShowRuns(line, {tokens.back()}), "comment[/* open]") << name;
  }
}

}  // namespace
}  // namespace vekpage
