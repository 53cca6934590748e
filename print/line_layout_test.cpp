#include "print/line_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "text/ascii_line.h"

namespace vekpage {
namespace {

// A layout written as text: the runs' cells and texts, "|" for the cut.
std::string Show(const LineLayout& layout) {
  std::string out;
  for (const LineRun& run : layout.runs) {
    out += std::to_string(run.cell) + ":\"" + run.text + "\" ";
  }
  out += std::to_string(layout.cells);
  if (layout.cut) out += " |";
  return out;
}

struct LayoutCase {
  const char* name;
  std::string line;
  int max_cells;
  int tab_size;
  std::string expected;
};

class LineLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LineLayoutTest, CellsAndCut) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(Show(LayOutLine(c.line, c.max_cells, c.tab_size)), c.expected);
}

// 日 and 本 take two cells each; U+0301 joins the letter before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineLayoutTest,
    ::testing::Values(
        LayoutCase{"Plain", "int x;", 20, 8, "0:\"int x;\" 6"},
        LayoutCase{"Empty", "", 20, 8, "0:\"\" 0"},
        LayoutCase{"TabAtStart", "\tx", 20, 8, "0:\"        x\" 9"},
        LayoutCase{"TabAfterOne", "a\tx", 20, 8, "0:\"a       x\" 9"},
        LayoutCase{"TabAfterSeven", "abcdefg\tx", 20, 8, "0:\"abcdefg x\" 9"},
        LayoutCase{"TabAtAStopGoesAWholeStop", "abcdefgh\tx", 20, 8,
                   "0:\"abcdefgh        x\" 17"},
        LayoutCase{"TwoTabs", "\t\tx", 20, 8, "0:\"                x\" 17"},
        LayoutCase{"TabSizeFour", "ab\tc\td", 20, 4, "0:\"ab  c   d\" 9"},
        LayoutCase{"TabSizeTwoOddOffset", "abc\tx", 20, 2, "0:\"abc x\" 5"},
        LayoutCase{"TabSizeSixteen", "a\tx", 20, 16, "0:\"a               x\" 17"},
        LayoutCase{"TabSizeOneIsOneBlank", "\t\tx\ty", 20, 1, "0:\"  x y\" 5"},
        LayoutCase{"TabSizeZeroCountsAsOne", "\tx", 20, 0, "0:\" x\" 2"},
        LayoutCase{"CutCountsExpandedCells", "\tabcdef", 10, 8, "0:\"        ab\" 10 |"},
        LayoutCase{"TabCrossingTheCutFillsToIt", "abcdef\tx", 7, 4, "0:\"abcdef \" 7 |"},
        LayoutCase{"TabCrossingTheCutEndsTheLine", "abcdefgh\tx", 10, 8,
                   "0:\"abcdefgh  \" 10 |"},
        LayoutCase{"TabEndingAtTheCut", "ab\tx", 8, 8, "0:\"ab      \" 8 |"},
        LayoutCase{"TrailingTabIsNoCut", "abcdefgh\t", 10, 8, "0:\"abcdefgh  \" 10"},
        LayoutCase{"TrailingBlanksAreNoCut", "abcd    \t  ", 6, 8, "0:\"abcd  \" 6"},
        LayoutCase{"ExactFitIsNoCut", "abcd", 4, 8, "0:\"abcd\" 4"},
        LayoutCase{"OneMoreIsACut", "abcde", 4, 8, "0:\"abcd\" 4 |"},
        LayoutCase{"WideCharactersTakeTwoCells", "\xE6\x97\xA5\xE6\x9C\xAC x", 20, 8,
                   "0:\"\xE6\x97\xA5\xE6\x9C\xAC x\" 6"},
        LayoutCase{"WideCharacterAtTheCutIsNotSplit", "abc\xE6\x97\xA5", 4, 8,
                   "0:\"abc\" 3 |"},
        LayoutCase{"WideCharacterFillingTheCut", "ab\xE6\x97\xA5x", 4, 8,
                   "0:\"ab\xE6\x97\xA5\" 4 |"},
        LayoutCase{"TabAfterWideCharacters", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\tX",
                   20, 8, "0:\"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E  X\" 9"},
        LayoutCase{"EmojiTakesTwoCells", "\xF0\x9F\x98\x80!", 20, 8,
                   "0:\"\xF0\x9F\x98\x80!\" 3"},
        LayoutCase{"CombiningMarkTakesNoCell", "e\xCC\x81x", 20, 8, "0:\"e\xCC\x81x\" 2"},
        LayoutCase{"MarkOfTheLastKeptCharacterStays", "abe\xCC\x81x", 3, 8,
                   "0:\"abe\xCC\x81\" 3 |"},
        LayoutCase{"MarkOfADroppedCharacterGoes", "abcd\xCC\x81", 3, 8, "0:\"abc\" 3 |"},
        LayoutCase{"ControlCharacterTakesOneCell", "a\fb", 20, 8, "0:\"a\fb\" 3"},
        LayoutCase{"CtrlZIsDrawnAsItsSymbol", "a\x1a" "b", 20, 8,
                   "0:\"a\xE2\x90\x9A" "b\" 3"},
        LayoutCase{"CtrlZInEightBitText", "\x1a\xE9", 20, 8,
                   "0:\"\xE2\x90\x9A\xC3\xA9\" 2"},
        LayoutCase{"CtrlZAtTheCut", "ab\x1a\x1a", 3, 8, "0:\"ab\xE2\x90\x9A\" 3 |"},
        LayoutCase{"EightBitTextIsWindows1252", "caf\xE9\tx", 20, 8,
                   "0:\"caf\xC3\xA9    x\" 9"},
        LayoutCase{"ZeroCellsKeepNothing", "abc", 0, 8, "0:\"\" 0 |"},
        LayoutCase{"NegativeCellsKeepNothing", "\tabc", -5, 8, "0:\"\" 0 |"},
        LayoutCase{"ZeroCellsOfBlanksIsNoCut", " \t ", 0, 8, "0:\"\" 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineLayoutStyleTest, SpansMakeRunsAtTheirCells) {
  const TextStyle bold{FontFace::kBold, 0x000080};
  const TextStyle italic{FontFace::kItalic, 0x006400};
  // "\tif (x) // y": the tab and "if" bold, the comment italic.
  const std::string line = "\tif (x) // y";
  const std::vector<StyledSpan> spans = {{0, 3, bold}, {8, 12, italic}};
  const LineLayout layout = LayOutLine(line, 40, 4, spans);
  const std::vector<LineRun> expected = {
      {0, "    if", bold}, {6, " (x) ", TextStyle{}}, {11, "// y", italic}};
  EXPECT_EQ(layout.runs, expected);
  EXPECT_EQ(layout.cells, 15);
  EXPECT_FALSE(layout.cut);
}

TEST(LineLayoutStyleTest, StyledAndPlainLinesCutAtTheSameCell) {
  const TextStyle bold{FontFace::kBold, 0};
  const std::string line = "\xE6\x97\xA5\tkeyword";
  const std::vector<StyledSpan> spans = {{4, 11, bold}};
  const LineLayout styled = LayOutLine(line, 11, 8, spans);
  const LineLayout plain = LayOutLine(line, 11, 8);
  ASSERT_EQ(styled.runs.size(), 2u);
  EXPECT_EQ(styled.runs[1], (LineRun{8, "key", bold}));
  EXPECT_EQ(plain.runs[0].text, "\xE6\x97\xA5      key");
  EXPECT_EQ(styled.cells, plain.cells);
  EXPECT_TRUE(styled.cut);
  EXPECT_TRUE(plain.cut);
}

TEST(LineLayoutStyleTest, ReusedLayoutForgetsTheLineBefore) {
  LineLayout layout;
  const TextStyle bold{FontFace::kBold, 0};
  const std::vector<StyledSpan> spans = {{0, 1, bold}};
  LayOutLine("a long first line", 5, 8, spans, TextStyle{}, layout);
  EXPECT_EQ(layout.runs.size(), 2u);
  EXPECT_TRUE(layout.cut);
  LayOutLine("b", 5, 8, {}, TextStyle{}, layout);
  EXPECT_EQ(layout, (LineLayout{{{0, "b", TextStyle{}}}, 1, false, ""}));
}

// A plain ASCII line takes a shortcut; a tab at one cell per tab sends the
// same line down the general path. Both must lay it out alike, styles, cut
// and blanks past the limit included.
TEST(LineLayoutStyleTest, AsciiShortcutMatchesTheGeneralPath) {
  const TextStyle bold{FontFace::kBold, 0};
  const TextStyle italic{FontFace::kItalic, 0x006400};
  std::mt19937 random(7);
  const std::string letters = "ab \x01~";
  for (int round = 0; round < 2000; ++round) {
    const std::size_t length = random() % 12;
    std::string plain;
    for (std::size_t k = 0; k < length; ++k) plain += letters[random() % letters.size()];
    std::string tabbed = plain;
    for (char& c : tabbed) {
      if (c == ' ' && random() % 2) c = '\t';
    }
    std::vector<StyledSpan> spans;
    for (std::size_t at = random() % 4; at < length; at += 1 + random() % 4) {
      const std::size_t end = std::min(length, at + 1 + random() % 3);
      spans.push_back({at, end, random() % 2 ? bold : italic});
      at = end;
    }
    const int max_cells = static_cast<int>(random() % 14) - 1;
    SCOPED_TRACE("line \"" + plain + "\", " + std::to_string(max_cells) + " cells");
    EXPECT_EQ(LayOutLine(plain, max_cells, 1, spans), LayOutLine(tabbed, max_cells, 1, spans));
  }
}

// A line of ASCII and wide characters (ideographs, Hangul) takes a
// shortcut of its own; a tab as above sends it down the general path. The
// spans' bounds fall anywhere, in the middle of a character too.
TEST(LineLayoutStyleTest, WideShortcutMatchesTheGeneralPath) {
  const TextStyle bold{FontFace::kBold, 0};
  const TextStyle italic{FontFace::kItalic, 0x006400};
  std::mt19937 random(11);
  const std::vector<std::string> letters = {"a", " ", "\xE6\x97\xA5", "\xED\x95\x9C",
                                            "~", "\xF0\xA0\x80\x80"};
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = random() % 9;
    std::string plain;
    for (std::size_t k = 0; k < length; ++k) plain += letters[random() % letters.size()];
    std::string tabbed = plain;
    for (char& c : tabbed) {
      if (c == ' ' && random() % 2) c = '\t';
    }
    std::vector<StyledSpan> spans;
    for (std::size_t at = random() % 4; at < plain.size(); at += 1 + random() % 4) {
      const std::size_t end = std::min(plain.size(), at + 1 + random() % 5);
      spans.push_back({at, end, random() % 2 ? bold : italic});
      at = end;
    }
    const int max_cells = static_cast<int>(random() % 16) - 1;
    SCOPED_TRACE("line \"" + plain + "\", " + std::to_string(max_cells) + " cells");
    EXPECT_EQ(LayOutLine(plain, max_cells, 1, spans), LayOutLine(tabbed, max_cells, 1, spans));
    EXPECT_EQ(LayOutLine(plain, max_cells, 1), LayOutLine(tabbed, max_cells, 1));
  }
}

TEST(LineLayoutStyleTest, WideLineOfStylesAndACut) {
  const TextStyle bold{FontFace::kBold, 0};
  // "x = \"日本\"; // 한": the string bold, cut inside the comment.
  const std::string line = "x = \"\xE6\x97\xA5\xE6\x9C\xAC\"; // \xED\x95\x9C";
  const std::vector<StyledSpan> spans = {{4, 12, bold}};
  const LineLayout layout = LayOutLine(line, 15, 8, spans);
  const std::vector<LineRun> expected = {
      {0, "x = ", TextStyle{}}, {4, "\"\xE6\x97\xA5\xE6\x9C\xAC\"", bold}, {10, "; // ", TextStyle{}}};
  EXPECT_EQ(layout.runs, expected);
  EXPECT_EQ(layout.cells, 15);
  EXPECT_TRUE(layout.cut);
}

// The short way of a line of ASCII with tabs of any size (text/ascii_line.h,
// which a device may take to lay lines out later) gives the runs of the
// general path, which lays out every line with a tab here.
TEST(LineLayoutStyleTest, AsciiLinesWithTabsMatchTheGeneralPath) {
  const TextStyle bold{FontFace::kBold, 0};
  const TextStyle red{FontFace::kRegular, 0xFF0000};
  std::mt19937 random(11);
  const std::string letters = "ab \t\t~;";
  for (int round = 0; round < 5000; ++round) {
    const std::size_t length = random() % 16;
    std::string line;
    for (std::size_t k = 0; k < length; ++k) line += letters[random() % letters.size()];
    if (line.find('\t') == std::string::npos) line += '\t';
    std::vector<StyledSpan> spans;
    for (std::size_t at = random() % 4; at < line.size(); at += 1 + random() % 4) {
      const std::size_t end = std::min(line.size(), at + random() % 4);
      spans.push_back({at, end, random() % 2 ? bold : red});
      at = end;
    }
    const int max_cells = static_cast<int>(random() % 24) - 1;
    const int tab_size = static_cast<int>(random() % 10) - 1;
    struct Sink {
      LineLayout out;
      void Run(std::int32_t cell, const TextStyle& style) {
        out.runs.push_back(LineRun{cell, {}, style});
      }
      void Bytes(std::string_view text) { out.runs.back().text.append(text); }
      void Spaces(std::size_t count) { out.runs.back().text.append(count, ' '); }
    } sink;
    const AsciiLineFit fit = LayOutAsciiLine(
        line, max_cells, tab_size, std::span<const StyledSpan>(spans), TextStyle{}, sink);
    sink.out.cells = fit.cells;
    sink.out.cut = fit.cut;
    SCOPED_TRACE("line \"" + line + "\", " + std::to_string(max_cells) +
                 " cells, tabs of " + std::to_string(tab_size));
    EXPECT_EQ(sink.out, LayOutLine(line, max_cells, tab_size, spans));
  }
}

}  // namespace
}  // namespace vekpage

namespace vekpage {
namespace {

// Right-to-left text: cut in reading order, then seen from the left.
TEST(LineLayoutBidiTest, CutInReadingOrderThenReordered) {
  const struct {
    std::string line;
    int max_cells;
    std::string shown;  // Show() of the layout
  } cases[] = {
      // "ab אבג cd": the Hebrew word reads from the right.
      {"ab \u05D0\u05D1\u05D2 cd", 40, "0:\"ab \u05D2\u05D1\u05D0 cd\" 9"},
      // The cut keeps the first two letters read, א and ב, whatever their
      // direction; then they are reordered.
      {"ab \u05D0\u05D1\u05D2 cd", 5, "0:\"ab \u05D1\u05D0\" 5 |"},
      // Digits in their own order, brackets mirrored, a tab as its spaces.
      {"\t\u05D0 (12) \u05D1", 40, "0:\"    \u05D1 (12) \u05D0\" 12"},
      {"\u05D0(\u05D1)", 40, "0:\"(\u05D1)\u05D0\" 4"},
      // A mark drawn on its letter, after it from the left; the letters
      // after the cut go whole.
      {"\u05D0\u05B8\u05D1\u05D2", 2, "0:\"\u05D1\u05D0\u05B8\" 2 |"},
  };
  for (const auto& c : cases) {
    const LineLayout layout = LayOutLine(c.line, c.max_cells, 4);
    EXPECT_EQ(Show(layout), c.shown) << c.line;
  }
}

TEST(LineLayoutBidiTest, StylesFollowTheirCharacters) {
  const TextStyle red{FontFace::kRegular, 0x8B0000};
  // x = "שלום"; with the string red: the letters reversed within it, the
  // quotes around them in the same place.
  const std::string line = "x = \"\u05E9\u05DC\u05D5\u05DD\";";
  const std::vector<StyledSpan> spans = {{4, 14, red}};
  const LineLayout layout = LayOutLine(line, 40, 4, spans);
  const std::vector<LineRun> expected = {
      {0, "x = ", TextStyle{}},
      {4, "\"\u05DD\u05D5\u05DC\u05E9\"", red},
      {10, ";", TextStyle{}}};
  EXPECT_EQ(layout.runs, expected);
  EXPECT_EQ(layout.cells, 11);
}

TEST(LineLayoutBidiTest, EmojiSequencesKeepTheirOrderInRightToLeftText) {
  // "אב 👍🏽 גד": the words reversed, the thumb still before its tone.
  const LineLayout layout =
      LayOutLine("\u05D0\u05D1 \U0001F44D\U0001F3FD \u05D2\u05D3", 40, 4);
  EXPECT_EQ(Show(layout),
            "0:\"\u05D3\u05D2 \U0001F44D\U0001F3FD \u05D1\u05D0\" 8");
}

TEST(LineLayoutBidiTest, ReadAsHoldsTheDrawnCharactersUnmirrored) {
  LineLayout layout = LayOutLine("ab \u05D0(\u05D1) cd", 40, 4);
  EXPECT_EQ(Show(layout), "0:\"ab (\u05D1)\u05D0 cd\" 10");
  EXPECT_EQ(layout.read_as, "ab )\u05D1(\u05D0 cd");
  // A reused layout forgets it for a line that needs no reordering.
  for (const std::string line : {"plain", "caf\u00E9 \u65E5\u672C"}) {
    LayOutLine(line, 40, 4, {}, TextStyle{}, layout);
    EXPECT_EQ(layout.read_as, "") << line;
  }
}

}  // namespace
}  // namespace vekpage

namespace vekpage {
namespace {

// An emoji sequence is one wide character: two cells, never split.
TEST(LineLayoutEmojiTest, SequencesTakeTwoCells) {
  const struct {
    std::string line;
    int max_cells;
    std::string shown;
  } cases[] = {
      {"a\U0001F44D\U0001F3FDb", 40, "0:\"a\U0001F44D\U0001F3FDb\" 4"},
      {"\U0001F468\u200D\U0001F469\u200D\U0001F467!", 40,
       "0:\"\U0001F468\u200D\U0001F469\u200D\U0001F467!\" 3"},
      {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 40,
       "0:\"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\" 4"},
      // The cut keeps the first flag whole and drops the second whole.
      {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 3, "0:\"\U0001F1E9\U0001F1EA\" 2 |"},
      {"1\uFE0F\u20E3", 40, "0:\"1\uFE0F\u20E3\" 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(LayOutLine(c.line, c.max_cells, 4)), c.shown);
}

// An Indic cluster is never split by the cut.
TEST(LineLayoutClusterTest, IndicClustersGoWhole) {
  const struct {
    std::string line;
    int max_cells;
    std::string shown;
  } cases[] = {
      // Ki: ka and its vowel sign, two cells, one cluster.
      {"a\u0915\u093F", 3, "0:\"a\u0915\u093F\" 3"},
      {"a\u0915\u093F", 2, "0:\"a\" 1 |"},
      // Ksha: ka, virama, ssa, a conjunct of two cells.
      {"a\u0915\u094D\u0937b", 2, "0:\"a\" 1 |"},
      {"a\u0915\u094D\u0937b", 3, "0:\"a\u0915\u094D\u0937\" 3 |"},
      // A cluster that begins a styled run after the cut's run.
      {"\u0928\u092E\u0938\u094D\u0924\u0947", 3, "0:\"\u0928\u092E\" 2 |"},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(LayOutLine(c.line, c.max_cells, 4)), c.shown);
}

}  // namespace
}  // namespace vekpage
