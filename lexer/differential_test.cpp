/*
 * Compares our lexers with the library's on the samples that other test files supply, and checks
 * that lexing can resume at any line of them. Runs are turned into short strings first, so that a
 * failure shows the text and class of each run. Both tests look up our lexer by the sample's name
 * for it and feed the lines in order, because a lexer's state passes from one line to the next.
 */
#include "lexer/differential_test.h"

#include <gmock/gmock.h>

#include "lexer/lexer_module.h"
#include "lexer/own_languages.h"

namespace vekpage {

std::string ShowRuns(std::string_view line, const std::vector<Token>& tokens) {
  // The names are indexed by the value of TokenKind, so their order must follow the enum, and a
  // new kind needs its name here.
  static const char* const kNames[] = {"plain",   "keyword", "type",      "comment",
                                       "string",  "number",  "preproc",   "inserted",
                                       "deleted", "hunk",    "fileheader"};
  std::string out;
  for (const Token& token : tokens) {
    if (!out.empty()) out += ' ';
    out += kNames[static_cast<int>(token.kind)];
    out += '[';
    // The end of a token is one past its last byte: {0, 5} shows the first 5 bytes.
    out += line.substr(token.begin, token.end - token.begin);
    out += ']';
  }
  return out;
}

// The lexer goes on from the state it has, so a caller who wants the start of a file passes a new
// one.
std::vector<std::string> ShowLines(Lexer& lexer, const std::vector<std::string>& lines) {
  std::vector<std::string> shown;
  std::vector<Token> tokens;
  for (const std::string& line : lines) {
    lexer.LexLine(line, tokens);
    shown.push_back(ShowRuns(line, tokens));
  }
  return shown;
}

// googletest puts this in the test's name, so it must be unique within its suite and hold only
// letters, digits and underscores.
std::string SampleName(const ::testing::TestParamInfo<DifferentialSample>& info) {
  return info.param.name;
}

namespace {

TEST_P(DifferentialTest, OursAgreesWithTheLibraryOrTheSampleSaysWhy) {
  const DifferentialSample& sample = GetParam();
  const OwnLanguage* own = OwnLanguageNamed(sample.ours);
  ASSERT_NE(own, nullptr) << sample.ours << " is no language of ours";
  std::unique_ptr<Lexer> ours = own->make();
  std::unique_ptr<Lexer> library = TheLexerModule().make_lexer(sample.library);
  const std::vector<std::string> our_runs = ShowLines(*ours, sample.lines);
  const std::vector<std::string> library_runs = ShowLines(*library, sample.lines);
  if (sample.differs.empty()) {
    EXPECT_EQ(our_runs, library_runs);
  } else {
    // A stated difference must still exist; once the two agree, the test fails until the reason is
    // dropped.
    EXPECT_NE(our_runs, library_runs) << "the sample differs no more: " << sample.differs;
    EXPECT_EQ(our_runs, sample.expected) << sample.differs;
  }
}

TEST_P(DifferentialTest, EveryLineLexesAlikeFromItsSavedState) {
  const DifferentialSample& sample = GetParam();
  const OwnLanguage* own = OwnLanguageNamed(sample.ours);
  ASSERT_NE(own, nullptr);
  std::unique_ptr<Lexer> whole = own->make();
  std::vector<Token> tokens;
  std::vector<std::string> in_one_go;
  std::vector<LexerState> states;
  for (const std::string& line : sample.lines) {
    // Saved before the line is lexed, so states[i] is what line i starts from.
    states.push_back(whole->SaveState());
    whole->LexLine(line, tokens);
    in_one_go.push_back(ShowRuns(line, tokens));
  }
  for (std::size_t i = 0; i < sample.lines.size(); ++i) {
    // A new lexer for each line has nothing but the restored state to go by, so anything kept
    // outside that state shows up as different runs.
    std::unique_ptr<Lexer> other = whole->NewLexer();
    other->RestoreState(states[i]);
    other->LexLine(sample.lines[i], tokens);
    EXPECT_EQ(ShowRuns(sample.lines[i], tokens), in_one_go[i]) << "line " << i + 1;
    // After the last line there is no later entry in states, so the end state of `whole` is
    // compared instead.
    EXPECT_TRUE(other->SaveState().SameAs(i + 1 < states.size() ? states[i + 1]
                                                                : whole->SaveState()))
        << "after line " << i + 1;
  }
}

}  // namespace
}  // namespace vekpage
