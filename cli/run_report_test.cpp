/*
 * Pins down which typed answers count as consent to print the second side, and how the prompt and
 * the cancellation message word their counts. The answers run as a table through one parameterised
 * body, while the texts are compared whole, so any change of wording fails here.
 */
#include "cli/run_report.h"

#include <gtest/gtest.h>

#include <string>

namespace vekpage {
namespace {

struct AnswerCase {
  std::string answer;
  bool ok;
};

class IsOkAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(IsOkAnswerTest, Answers) {
  EXPECT_EQ(IsOkAnswer(GetParam().answer), GetParam().ok);
}

// Blank input, a lone carriage return included, accepts the default. Case and surrounding
// whitespace do not matter, but the whole word must match, so "okay" and "y y" are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsOkAnswerTest,
    ::testing::Values(
        AnswerCase{"", true}, AnswerCase{"  ", true}, AnswerCase{"\r", true},
        AnswerCase{"ok", true}, AnswerCase{"OK", true}, AnswerCase{" Ok ", true},
        AnswerCase{"o", true}, AnswerCase{"y", true}, AnswerCase{"Y", true},
        AnswerCase{"yes", true}, AnswerCase{"YES\t", true}, AnswerCase{"c", false},
        AnswerCase{"cancel", false}, AnswerCase{"n", false}, AnswerCase{"no", false},
        AnswerCase{"okay", false}, AnswerCase{"y y", false}, AnswerCase{"\x1b", false}));

TEST(RunReportTextTest, PromptAndCancelCountTheirSheetsAndPages) {
  EXPECT_EQ(SecondSidePrompt(1), "Insert page(s) for second side: 1 sheet [OK/cancel]: ");
  EXPECT_EQ(SecondSidePrompt(12),
            "Insert page(s) for second side: 12 sheets [OK/cancel]: ");
  EXPECT_EQ(CancelledMessage(1),
            "vekpage: printing cancelled; the first side (1 page) was printed, the "
            "second side was discarded");
  EXPECT_EQ(CancelledMessage(3),
            "vekpage: printing cancelled; the first side (3 pages) was printed, the "
            "second side was discarded");
}

}  // namespace
}  // namespace vekpage
