#ifndef VEKPAGE_LEXER_DIFFERENTIAL_TEST_H_
#define VEKPAGE_LEXER_DIFFERENTIAL_TEST_H_

// The differential tests: each sample of code is lexed by our lexer of its
// language and by source-highlight's (the highlighting module's), and the two
// must give every byte the same class, so that our lexers highlight as the
// library did. Where ours differs on purpose, because the library gets the
// code wrong, the sample says why and gives our runs; the test then checks
// that the two do differ and that ours are those.
//
// To test a language: in its lexer's test file (python_lexer_test.cpp),
// write its samples and
//   INSTANTIATE_TEST_SUITE_P(Python, DifferentialTest,
//                            ::testing::ValuesIn(kPythonSamples), SampleName);
// Every sample is also lexed from the saved state of each of its lines, by
// another lexer of the language, which must give the same runs.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "lexer/lexer.h"

namespace vekpage {

struct DifferentialSample {
  const char* name;     // what it shows: "RawStringOverLines"
  std::string ours;     // our language's name ("cpp")
  std::string library;  // the library's name for the language ("cpp")
  std::vector<std::string> lines;
  // Empty when both must agree; else what the library gets wrong, and
  // `expected`, our runs of each line as ShowRuns writes them.
  std::string differs = {};
  std::vector<std::string> expected = {};
};

// Samples show by name in the tests' output.
inline void PrintTo(const DifferentialSample& sample, std::ostream* out) {
  *out << sample.name;
}

class DifferentialTest : public ::testing::TestWithParam<DifferentialSample> {};

// The runs of a line written out as "kind[text]" pieces, blank-separated:
// "keyword[int] comment[/* x */]".
std::string ShowRuns(std::string_view line, const std::vector<Token>& tokens);

// Each line's runs by `lexer`, from its current state on.
std::vector<std::string> ShowLines(Lexer& lexer, const std::vector<std::string>& lines);

std::string SampleName(const ::testing::TestParamInfo<DifferentialSample>& info);

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_DIFFERENTIAL_TEST_H_
