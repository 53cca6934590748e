/*
 * Exercises the printer that writes PDF files through its public calls: measuring text, page
 * geometry, paper names, document state and what ends up on disk. The measuring tests ask the
 * printer directly, while the output tests go from BeginDoc through TextOut and NewPage to EndDoc
 * or Abort, then read the finished file back with the PDF helpers or list the temporary folder.
 * Text positions are pixels counted from the corner of the printable area, whereas the values read
 * back from a PDF are points, 72 to the inch. Several tests change state that belongs to the whole
 * process (umask, current folder, an environment variable) and put it back afterwards, so they
 * must not share a process with tests running at the same time.
 */
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device/printers.h"
#include "device/recording_device.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/expect_throw.h"
#include "test_support/files.h"
#include "test_support/pdf_tools.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::testing::HasSubstr;
using vekpage::test_support::PdfInfoField;
using vekpage::test_support::PdfPages;
using vekpage::test_support::PdfText;
using vekpage::test_support::ReadFile;
using vekpage::test_support::ScopedEnv;
using vekpage::test_support::TempDir;
using vekpage::test_support::WriteFile;

// Liberation Mono (what "Courier New" resolves to) in font units per em of
// 2048: ascent 1705, descent 615, advance 1229.
struct FontCase {
  int points;
  int dpi;
  // Ascent and descent are rounded separately and then added. At 7 pt and 600 dpi that gives 48 +
  // 17 = 65, while rounding the sum 65.71 would give 66.
  int height;
  int width;
};

class FontMetricsTest : public ::testing::TestWithParam<FontCase> {};

// Height belongs to the font and not to the text, so accents and even an empty string give the
// same value. Width is the rounded cell times the number of cells: seven zeros at 7 pt and 600 dpi
// are 7 * 35 = 245, not the 244 that rounding 7 * 34.80 at the end would give.
TEST_P(FontMetricsTest, HeightAndWidthOfZero) {
  const FontCase c = GetParam();
  TempDir dir;
  auto printer = MakePdfFilePrinter(dir.File("m.pdf"), Paper::kA4, c.dpi);
  printer->SetFontSize(c.points);
  printer->SetFontName("Courier New");
  EXPECT_EQ(printer->TextHeight("0"), c.height);
  EXPECT_EQ(printer->TextHeight("gÉ|"), c.height);
  EXPECT_EQ(printer->TextHeight(""), c.height);
  EXPECT_EQ(printer->TextWidth("0"), c.width);
  EXPECT_EQ(printer->TextWidth("0000000"), 7 * c.width);
  EXPECT_EQ(printer->TextWidth(""), 0);
}

// 7 pt at 600 dpi: em 58.33 -> 58; ascent 48.29 -> 48, descent 17.42 -> 17,
// advance 34.80 -> 35. 5 pt: em 41.67 -> 42; 34.97 + 12.61 -> 35 + 13 = 48,
// advance 25.20 -> 25. 3 pt at 300 dpi is an em of exactly 12.5, rounded up
// to 13 (10.82 + 3.90 -> 11 + 4); an em of 12 would give 10 + 4.
INSTANTIATE_TEST_SUITE_P(LiberationMono, FontMetricsTest,
                         ::testing::Values(FontCase{7, 600, 65, 35},
                                           FontCase{5, 600, 48, 25},
                                           FontCase{10, 600, 94, 50},
                                           FontCase{3, 300, 15, 8},
                                           FontCase{7, 300, 33, 17}));

TEST(PdfFilePrinterTest, EveryCharacterTakesOneCell) {
  TempDir dir;
  auto printer = MakePdfFilePrinter(dir.File("m.pdf"), Paper::kA4);
  printer->SetFontSize(7);
  const int cell = printer->TextWidth("0");
  // The explicit length of 3 keeps the NUL and the b in the string; built from the bare literal it
  // would end after the a.
  EXPECT_EQ(printer->TextWidth(std::string("a\0b", 3)), 3 * cell);
  // A tab counts as one cell like the other control characters; it does not advance to a tab stop.
  EXPECT_EQ(printer->TextWidth("\t\f\x01\x7f"), 4 * cell);
  EXPECT_EQ(printer->TextWidth("é€ж"), 3 * cell);
  EXPECT_EQ(printer->TextWidth("\xff\xc3"), 2 * cell);      // invalid: U+FFFD each
  // These are the first two bytes of the three-byte euro sign. Each byte of a broken sequence is
  // counted by itself, so the result is two cells and not one.
  EXPECT_EQ(printer->TextWidth("\xe2\x82"), 2 * cell);      // truncated sequence
  EXPECT_EQ(printer->TextWidth("\xc0\xaf"), 2 * cell);      // overlong
  EXPECT_EQ(printer->TextWidth("\xed\xa0\x80"), 3 * cell);  // surrogate
}

// Widths follow the terminal convention: ideographs, Hangul, emoji and fullwidth forms fill two
// cells, a combining mark none. Callers can therefore not derive a width from the byte count or
// from the number of code points.
TEST(PdfFilePrinterTest, WideCharactersTakeTwoCellsAndMarksNone) {
  TempDir dir;
  auto printer = MakePdfFilePrinter(dir.File("m.pdf"), Paper::kA4);
  printer->SetFontSize(7);
  const int cell = printer->TextWidth("0");
  // Six bytes, two characters, two cells each.
  EXPECT_EQ(printer->TextWidth("\xE6\x97\xA5\xE6\x9C\xAC"), 4 * cell);  // 日本
  EXPECT_EQ(printer->TextWidth("\xED\x95\x9C"), 2 * cell);              // 한
  EXPECT_EQ(printer->TextWidth("\xF0\x9F\x98\x80"), 2 * cell);          // 😀
  EXPECT_EQ(printer->TextWidth("\xE2\x9C\x93"), cell);                  // ✓
  // Two code points share one cell, because U+0301 is drawn over the e and adds no width.
  EXPECT_EQ(printer->TextWidth("e\xCC\x81"), cell);                     // e + acute
  EXPECT_EQ(printer->TextWidth("\xEF\xBC\xA1x"), 3 * cell);             // fullwidth A
}

TEST(PdfFilePrinterTest, FontSizeAndNameAreKept) {
  TempDir dir;
  auto printer = MakePdfFilePrinter(dir.File("m.pdf"), Paper::kA4);
  printer->SetFontSize(5);
  printer->SetFontName("Courier New");
  EXPECT_EQ(printer->FontSize(), 5);
  EXPECT_EQ(printer->FontName(), "Courier New");
  // Turning the page must not reset the font chosen before it.
  printer->SetOrientation(Orientation::kLandscape);
  EXPECT_EQ(printer->FontSize(), 5);
  EXPECT_EQ(printer->GetOrientation(), Orientation::kLandscape);
}

// One paper and orientation with the pixel sizes expected at `dpi`. The sizes are already turned
// for the orientation, and the printable size is the physical one less the offset on both sides:
// 4961 - 2 * 150 = 4661.
struct PageCase {
  Paper paper;
  Orientation orientation;
  int dpi;
  DevicePoint physical;
  DevicePoint offset;
  int page_width;
  int page_height;
};

class PageSizeTest : public ::testing::TestWithParam<PageCase> {};

// A4 is 210 x 297 mm: 4960.6 x 7015.7 pixels at 600 dpi; the printable area
// leaves a quarter inch (150 pixels) on every side.
TEST_P(PageSizeTest, Measurements) {
  const PageCase c = GetParam();
  TempDir dir;
  auto printer = MakePdfFilePrinter(dir.File("p.pdf"), c.paper, c.dpi);
  printer->SetOrientation(c.orientation);
  EXPECT_EQ(printer->PhysicalPageSize().x, c.physical.x);
  EXPECT_EQ(printer->PhysicalPageSize().y, c.physical.y);
  EXPECT_EQ(printer->PrintingOffset().x, c.offset.x);
  EXPECT_EQ(printer->PrintingOffset().y, c.offset.y);
  EXPECT_EQ(printer->PageWidth(), c.page_width);
  EXPECT_EQ(printer->PageHeight(), c.page_height);
}

// The margin scales with the resolution: a quarter inch is 150 pixels at 600 dpi, 75 at 300 and 18
// at 72. Landscape swaps width and height, and the offset stays the same because the margins are
// equal on the four sides.
INSTANTIATE_TEST_SUITE_P(
    Papers, PageSizeTest,
    ::testing::Values(
        PageCase{Paper::kA4,
                 Orientation::kPortrait,
                 600,
                 {4961, 7016},
                 {150, 150},
                 4661,
                 6716},
        PageCase{Paper::kA4,
                 Orientation::kLandscape,
                 600,
                 {7016, 4961},
                 {150, 150},
                 6716,
                 4661},
        PageCase{Paper::kLetter,
                 Orientation::kPortrait,
                 600,
                 {5100, 6600},
                 {150, 150},
                 4800,
                 6300},
        PageCase{Paper::kLetter,
                 Orientation::kLandscape,
                 600,
                 {6600, 5100},
                 {150, 150},
                 6300,
                 4800},
        PageCase{
            Paper::kA4, Orientation::kPortrait, 300, {2480, 3508}, {75, 75}, 2330, 3358},
        PageCase{Paper::kLetter,
                 Orientation::kLandscape,
                 72,
                 {792, 612},
                 {18, 18},
                 756,
                 576}));

// Case is ignored but nothing is trimmed, so "a4 " is refused just like an unknown name. An
// unknown or empty name gives nullopt and not a default; falling back is left to the caller.
TEST(PaperTest, ParsePaper) {
  EXPECT_EQ(ParsePaper("a4"), Paper::kA4);
  EXPECT_EQ(ParsePaper("A4"), Paper::kA4);
  EXPECT_EQ(ParsePaper("letter"), Paper::kLetter);
  EXPECT_EQ(ParsePaper("LeTTeR"), Paper::kLetter);
  EXPECT_EQ(ParsePaper("a5"), std::nullopt);
  EXPECT_EQ(ParsePaper(""), std::nullopt);
  EXPECT_EQ(ParsePaper("a4 "), std::nullopt);
}

// The first word on the first line that is neither blank nor a comment decides. If that word is
// not a known paper the answer is A4 and later lines are not consulted, which is why "legal"
// followed by "letter" gives A4. An empty or a missing file gives A4 as well.
TEST(PaperTest, DefaultPaperFromFile) {
  TempDir dir;
  const struct {
    const char* content;
    Paper expected;
  } cases[] = {
      {"letter\n", Paper::kLetter},
      {"a4\n", Paper::kA4},
      {"Letter", Paper::kLetter},
      {"# comment\n\n  letter  extra\n", Paper::kLetter},
      {"a5\n", Paper::kA4},
      {"", Paper::kA4},
      {"legal\nletter\n", Paper::kA4},
  };
  for (const auto& c : cases) {
    const std::string file = dir.File("papersize");
    WriteFile(file, c.content);
    EXPECT_EQ(DefaultPaperFrom(file), c.expected) << c.content;
  }
  EXPECT_EQ(DefaultPaperFrom(dir.File("missing")), Paper::kA4);
}

// Takes one printer through idle, printing and idle again, twice. Calls that need an open document
// throw kNotPrinting while idle; BeginDoc and SetOrientation throw kPrintingInProgress while a
// document is open.
TEST(PdfFilePrinterTest, DocumentStateErrors) {
  TempDir dir;
  auto printer = MakePdfFilePrinter(dir.File("s.pdf"), Paper::kA4);
  EXPECT_THROW_MSG(printer->TextOut(0, 0, "x"), EPrinter, kNotPrinting);
  EXPECT_THROW_MSG(printer->NewPage(), EPrinter, kNotPrinting);
  EXPECT_THROW_MSG(printer->FlushPages(), EPrinter, kNotPrinting);
  EXPECT_THROW_MSG(printer->EndDoc(), EPrinter, kNotPrinting);
  EXPECT_THROW_MSG(printer->Abort(), EPrinter, kNotPrinting);
  EXPECT_FALSE(printer->Printing());
  printer->BeginDoc();
  EXPECT_TRUE(printer->Printing());
  EXPECT_THROW_MSG(printer->BeginDoc(), EPrinter, kPrintingInProgress);
  EXPECT_THROW_MSG(printer->SetOrientation(Orientation::kLandscape), EPrinter,
                   kPrintingInProgress);
  // The refused call must leave the orientation as it was, not change it and then throw.
  EXPECT_EQ(printer->GetOrientation(), Orientation::kPortrait);
  // Measuring stays allowed.
  printer->SetFontSize(7);
  // 65 is the height listed above for 7 pt at 600 dpi, so this also pins the resolution used when
  // none is passed.
  EXPECT_EQ(printer->TextHeight("0"), 65);
  printer->EndDoc();
  EXPECT_FALSE(printer->Printing());
  // EndDoc closes the document, so a second call finds none. The same printer can still begin
  // another, which the next steps end with Abort.
  EXPECT_THROW_MSG(printer->EndDoc(), EPrinter, kNotPrinting);
  printer->BeginDoc();
  printer->Abort();
  EXPECT_FALSE(printer->Printing());
  EXPECT_THROW_MSG(printer->Abort(), EPrinter, kNotPrinting);
}

TEST(PdfFilePrinterTest, DocumentPagesSizeAndText) {
  TempDir dir;
  const std::string pdf = dir.File("listing.pdf");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  // Orientation has to be set before BeginDoc, as it is refused once a document is open.
  printer->SetOrientation(Orientation::kLandscape);
  printer->SetFontSize(7);
  const int line = printer->TextHeight("0");
  printer->SetTitle("two columns");
  printer->BeginDoc();
  printer->TextOut(0, 0, "1 /src/main.c 12/24/2026 2:05:08 pm");
  printer->TextOut(0, 2 * line, "int main(void) {");
  // Five inches to the right at 600 dpi, with the same y as the text before it, so that both come
  // back as one line with a run of spaces between them.
  printer->TextOut(3000, 2 * line, "right column");
  printer->NewPage();
  printer->NewPage();  // an empty page stays a blank page
  printer->TextOut(0, 0, "third page");
  printer->FlushPages();  // a file keeps every page in one document
  printer->TextOut(0, line, "still third");
  printer->EndDoc();
  // BeginDoc opens the first page itself, so two NewPage calls make three pages.
  EXPECT_EQ(PdfPages(pdf), 3);
  // Points are millimetres / 25.4 * 72: 297 mm is 841.89 and 210 mm is 595.276, with the long side
  // first in landscape.
  EXPECT_EQ(PdfInfoField(pdf, "Page size"), "841.89 x 595.276 pts (A4)");
  EXPECT_EQ(PdfInfoField(pdf, "Title"), "two columns");
  EXPECT_THAT(PdfText(pdf, 1), HasSubstr("1 /src/main.c 12/24/2026 2:05:08 pm"));
  EXPECT_THAT(PdfText(pdf, 1),
              ::testing::ContainsRegex("int main\\(void\\) \\{ +right column"));
  // The extracted text ends each page with a form feed, so a blank page is a form feed alone.
  EXPECT_EQ(PdfText(pdf, 2), "\f");
  EXPECT_EQ(PdfText(pdf, 3), "third page\nstill third\n\f");
  // The finished document is the sole entry: no temporary file stays beside it.
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"listing.pdf"});
}

// A document without text or NewPage still has the page that BeginDoc opened. Letter is 8.5 x 11
// inches, which at 72 points to the inch is 612 x 792.
TEST(PdfFilePrinterTest, LetterPortraitPageSize) {
  TempDir dir;
  const std::string pdf = dir.File("letter.pdf");
  auto printer = MakePdfFilePrinter(pdf, Paper::kLetter);
  printer->BeginDoc();
  printer->EndDoc();
  EXPECT_EQ(PdfPages(pdf), 1);
  EXPECT_EQ(PdfInfoField(pdf, "Page size"), "612 x 792 pts (letter)");
}

TEST(PdfFilePrinterTest, TextStartsAtThePrintableAreasCorner) {
  TempDir dir;
  const std::string pdf = dir.File("corner.pdf");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  printer->SetFontSize(7);
  printer->BeginDoc();
  printer->TextOut(0, 0, "W");
  printer->TextOut(600, 1200, "M");  // one inch right, two down
  printer->EndDoc();
  const std::string bbox = vekpage::test_support::PdfWordBoxes(pdf);
  // A quarter inch is 18 points; the cell's top is at most the ascent away
  // from the glyph's top.
  EXPECT_THAT(bbox,
              ::testing::ContainsRegex(
                  "xMin=\"(17\\.99|18\\.00)[0-9]*\" yMin=\"1[78]\\.[0-9]+\"[^>]*>W<"));
  // One inch right and two down from the corner: 18 + 72 = 90 points across and 18 + 144 = 162
  // down. The two spellings of x allow for rounding in the file, and the looser y allows for the
  // gap above the glyph.
  EXPECT_THAT(bbox,
              ::testing::ContainsRegex(
                  "xMin=\"(89\\.99|90\\.00)[0-9]*\" yMin=\"16[12]\\.[0-9]+\"[^>]*>M<"));
}

// The first text is passed with its length, eight bytes, because it holds a NUL. Its literal is
// split after \x01 since the d that follows is a hex digit and would otherwise be read as part of
// the escape.
TEST(PdfFilePrinterTest, ControlCharactersAndUtf8) {
  TempDir dir;
  const std::string pdf = dir.File("chars.pdf");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  printer->SetFontSize(7);
  printer->BeginDoc();
  // A NUL does not end the text; a tab is a blank cell; other control
  // characters are one box each (read back as U+FFFD).
  printer->TextOut(0, 0,
                   std::string("a\0b\tc\x01"
                               "d|",
                               8));
  printer->TextOut(0, 100, "Grüße, €5 — ж");
  printer->TextOut(0, 200, "bad \xff byte|");
  printer->EndDoc();
  const std::string text = PdfText(pdf);
  // The NUL and \x01 come back as U+FFFD, the tab as a plain space.
  EXPECT_THAT(text, HasSubstr("a\uFFFDb c\uFFFDd|"));
  EXPECT_THAT(text, HasSubstr("Grüße, €5 — ж"));
  EXPECT_THAT(text, HasSubstr("bad \uFFFD byte|"));
}

// A line of ASCII, kana, Hangul and ideographs drawn as one text, and the
// same characters drawn one at a time in their cells: the same text layer,
// every word where it was (spaces between characters of one fallback font
// stay in its run, drawn as its own blank space).
TEST(PdfFilePrinterTest, WideTextReadsAndSitsAsCharacterByCharacter) {
  TempDir dir;
  const std::string line =
      "x = \"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEC\xA3\xBC\xEC\x84\x9D "
      "\xE3\x81\xA8 \xE3\x81\x8B\xE3\x81\xAA\"; // \xE6\x97\xA5  \xE6\x9C\xAC end";
  // Draws `line` on the first row of a new PDF and returns its path, either in one TextOut call or
  // in one call per character, so that the two files differ just in how the text was handed over.
  const auto print = [&](const std::string& name, bool whole) {
    const std::string pdf = dir.File(name);
    auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
    printer->SetFontSize(7);
    printer->BeginDoc();
    const int cell = printer->TextWidth("0");
    if (whole) {
      printer->TextOut(0, 0, line);
    } else {
      int x = 0;
      // Each turn takes one complete UTF-8 character, since a TextOut call given part of one would
      // draw replacement characters.
      for (std::size_t at = 0; at < line.size();) {
        std::size_t end = at + 1;
        // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80. For ED
        // 95 9C the loop moves `end` past 95 and 9C, so the three bytes are drawn together.
        while (end < line.size() &&
               (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
          ++end;
        const std::string one = line.substr(at, end - at);
        printer->TextOut(x, 0, one);
        // Keeps x on the cell grid by rounding down to whole cells: with a cell of 35 pixels a
        // Hangul syllable moves x by 70 / 35 * 35 = 70.
        x += printer->TextWidth(one) / cell * cell;
        at = end;
      }
    }
    printer->EndDoc();
    return pdf;
  };
  const std::string whole = print("whole.pdf", true);
  const std::string apart = print("apart.pdf", false);
  // Just the part before the double space is looked for literally; the complete text is covered by
  // comparing the two files with each other below.
  EXPECT_THAT(PdfText(whole, 0, false), HasSubstr(line.substr(0, line.find("  "))));
  EXPECT_EQ(PdfText(whole), PdfText(apart));
  EXPECT_EQ(PdfText(whole, 0, false), PdfText(apart, 0, false));
  // Every word and its box, in points; the glyphs of a run go on by their
  // advances, which a fallback's scale makes a little off its cells, so
  // the words of a long run may sit a few hundredths of a point on.
  struct Word {
    double x_min, y_min, x_max;
    std::string text;
  };
  // Collects the words of a PDF from the markup that PdfWordBoxes returns, in document order, so
  // that two files can be compared index by index.
  const auto words = [](const std::string& pdf) {
    std::vector<Word> out;
    const std::string all = vekpage::test_support::PdfWordBoxes(pdf);
    // `at` goes from the start of one word element to its closing tag, from where the search for
    // the next one continues; npos ends the loop.
    for (std::size_t at = 0; (at = all.find("<word ", at)) != std::string::npos;) {
      const std::size_t end = all.find("</word>", at);
      const std::string word = all.substr(at, end - at);
      // Reads the number that follows an attribute name. The keys include the opening quote, and
      // stod stops at the closing one, so nothing has to be cut off.
      const auto value = [&word](const char* key) {
        return std::stod(word.substr(word.find(key) + std::strlen(key)));
      };
      out.push_back(Word{value("xMin=\""), value("yMin=\""), value("xMax=\""),
                         word.substr(word.find('>') + 1)});
      at = end;
    }
    return out;
  };
  const std::vector<Word> drawn = words(whole);
  const std::vector<Word> expected = words(apart);
  // Has to be an ASSERT: the loop below indexes both vectors with the same k.
  ASSERT_EQ(drawn.size(), expected.size());
  // The fixed count keeps the comparison meaningful, as two files without a single word would also
  // agree with each other.
  ASSERT_EQ(drawn.size(), 12u);
  for (std::size_t k = 0; k < drawn.size(); ++k) {
    EXPECT_EQ(drawn[k].text, expected[k].text) << k;
    // A pixel at 600 dpi is 0.12 points, so the tolerance of 0.05 is less than half a pixel and
    // far below a cell of 35 pixels, 4.2 points.
    EXPECT_NEAR(drawn[k].x_min, expected[k].x_min, 0.05) << drawn[k].text;
    EXPECT_NEAR(drawn[k].y_min, expected[k].y_min, 0.05) << drawn[k].text;
    EXPECT_NEAR(drawn[k].x_max, expected[k].x_max, 0.05) << drawn[k].text;
  }
}

// The font may change while a document is open, unlike the orientation. Going back to 7 pt after
// 20 pt checks that an earlier size can be selected again on the same page.
TEST(PdfFilePrinterTest, FontChangesWithinAPage) {
  TempDir dir;
  const std::string pdf = dir.File("fonts.pdf");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  printer->BeginDoc();
  printer->SetFontSize(7);
  printer->TextOut(0, 0, "seven");
  printer->SetFontSize(20);
  // Rows 400 pixels apart leave room for the large text: by the metrics above, 20 pt at 600 dpi is
  // an em of 167 and a height of 139 + 50 = 189.
  printer->TextOut(0, 400, "twenty");
  printer->SetFontSize(7);
  printer->TextOut(0, 800, "seven again");
  printer->EndDoc();
  EXPECT_EQ(vekpage::test_support::Squeeze(PdfText(pdf)),
            "seven\ntwenty\nseven again\n\f\n");
}

TEST(PdfFilePrinterTest, TitleIsCutAndDefaults) {
  TempDir dir;
  // The title in the file is limited to 31 bytes, not characters, and is cut between characters.
  // Thirty x and a two-byte é make 32 bytes; cutting at 31 would split the é, so it is dropped
  // whole and 30 bytes remain. An empty title is replaced by a default.
  const struct {
    std::string title;
    std::string expected;
  } cases[] = {
      {"", "VekPage"},
      {"exactly thirty-one characters!!", "exactly thirty-one characters!!"},
      {"a title that is much longer than thirty-one characters",
       "a title that is much longer tha"},
      {std::string(30, 'x') + "é", std::string(30, 'x')},
  };
  for (const auto& c : cases) {
    const std::string pdf = dir.File("t.pdf");
    auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
    printer->SetTitle(c.title);
    printer->BeginDoc();
    printer->EndDoc();
    EXPECT_EQ(PdfInfoField(pdf, "Title"), c.expected);
    // The cut applies to the file alone; the printer still returns the title as it was set.
    EXPECT_EQ(printer->Title(), c.title);
  }
}

TEST(PdfFilePrinterTest, AbortLeavesNoFile) {
  TempDir dir;
  const std::string pdf = dir.File("gone.pdf");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  printer->BeginDoc();
  printer->TextOut(0, 0, "never");
  printer->NewPage();
  printer->Abort();
  // Neither the target nor a temporary file may be left after Abort, even though a second page had
  // been started.
  EXPECT_TRUE(dir.Entries().empty());
  // The printer is good for another document.
  printer->BeginDoc();
  printer->TextOut(0, 0, "second try");
  printer->EndDoc();
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"gone.pdf"});
  EXPECT_EQ(PdfText(pdf), "second try\n\f");
}

// An open document is written somewhere other than its target, so a file that already has that
// name stays readable and unchanged until EndDoc, and Abort loses nothing of it.
TEST(PdfFilePrinterTest, AbortKeepsAnExistingTarget) {
  TempDir dir;
  const std::string pdf = dir.File("keep.pdf");
  WriteFile(pdf, "old content");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  printer->BeginDoc();
  printer->TextOut(0, 0, "new");
  // Checked while the document is open: BeginDoc and TextOut must not truncate or touch the
  // target.
  EXPECT_EQ(ReadFile(pdf), "old content");
  printer->Abort();
  EXPECT_EQ(ReadFile(pdf), "old content");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"keep.pdf"});
}

TEST(PdfFilePrinterTest, EndDocReplacesAnExistingTarget) {
  TempDir dir;
  const std::string pdf = dir.File("replace.pdf");
  WriteFile(pdf, "old content");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  printer->BeginDoc();
  printer->TextOut(0, 0, "new content");
  printer->NewPage();
  // Even a completed first page does not reach the target before EndDoc.
  EXPECT_EQ(ReadFile(pdf), "old content");
  printer->EndDoc();
  // The page begun by the last NewPage counts although nothing was drawn on it.
  EXPECT_EQ(PdfPages(pdf), 2);
  EXPECT_THAT(PdfText(pdf), HasSubstr("new content"));
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"replace.pdf"});
}

// Runs a whole document into `pdf`, with the unnamed temporary file or
// without (as on a file system that has none).
void PrintOnePage(const std::string& pdf, bool unnamed_files = true) {
  // The optional sets the variable just for the named case. It is declared outside the `if` and
  // before the printer so that the setting lasts through EndDoc and until the printer is gone.
  std::optional<ScopedEnv> named_files;
  if (!unnamed_files) named_files.emplace("VEKPAGE_NO_UNNAMED_FILES", "1");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  printer->BeginDoc();
  printer->TextOut(0, 0, "new content");
  printer->EndDoc();
}

// Returns the bare names of the direct entries, without descending into subfolders. A set makes
// the comparison independent of the order in which the system lists them.
std::set<std::string> EntriesOf(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Uses lstat, so a symbolic link is not followed and reports its own mode. The mask 07777 keeps
// the set-ID and sticky bits beside the permissions, so that a test can see whether they survived.
// A path that cannot be read gives 0, which no test here expects, so the comparison fails.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A new document gets 0666 less the bits in the umask, like a file created by ordinary means: with
// 027 that is 0640. Both ways of making the temporary file must end with the same mode.
TEST(PdfFilePrinterTest, NewFileTakesTheUmask) {
  for (const bool unnamed : {true, false}) {
    for (const auto& [mask, mode] :
         {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}, {027, 0640}, {0, 0666}}) {
      // A fresh folder for each case; a file left from the previous one would pass on its own mode
      // instead.
      TempDir dir;
      const std::string pdf = dir.File("mode.pdf");
      // umask returns the previous mask, which is put back right after printing so that later
      // files and tests are not affected.
      const mode_t old_mask = ::umask(mask);
      PrintOnePage(pdf, unnamed);
      ::umask(old_mask);
      EXPECT_EQ(ModeOf(pdf), mode) << "umask " << mask << ", unnamed " << unnamed;
    }
  }
}

// When the target exists its permissions win over the umask. With a umask of 022 a file of mode
// 0666 stays 0666, where a new one would get 0644. A read-only target of 0444 is replaced too and
// remains read-only.
TEST(PdfFilePrinterTest, ReplacedFileKeepsItsMode) {
  for (const bool unnamed : {true, false}) {
    for (const auto& [before, after] : {std::pair<mode_t, mode_t>{0600, 0600},
                                        {0640, 0640},
                                        {0444, 0444},
                                        {0755, 0755},
                                        {0666, 0666},
                                        // no set-ID bits on a document
                                        {04755, 0755},
                                        {02640, 0640}}) {
      TempDir dir;
      const std::string pdf = dir.File("kept.pdf");
      WriteFile(pdf, "old content");
      // chmod sets the bits exactly, untouched by the umask that applied when the file was
      // created.
      ASSERT_EQ(::chmod(pdf.c_str(), before), 0);
      const mode_t old_mask = ::umask(022);
      PrintOnePage(pdf, unnamed);
      ::umask(old_mask);
      EXPECT_EQ(ModeOf(pdf), after) << "mode " << before << ", unnamed " << unnamed;
      EXPECT_THAT(PdfText(pdf), HasSubstr("new content"));
      EXPECT_EQ(dir.Entries(), std::set<std::string>{"kept.pdf"});
    }
  }
}

TEST(PdfFilePrinterTest, ReplacedFileKeepsItsOwnerWhereAllowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  TempDir dir;
  const std::string pdf = dir.File("owned.pdf");
  WriteFile(pdf, "old content");
  // An id other than root's 0, so that a replacement simply created by root would be noticed.
  ASSERT_EQ(::chown(pdf.c_str(), 65534, 65534), 0);
  PrintOnePage(pdf);
  struct stat st {};
  ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
}

// Printing to a symbolic link must write the file at the end of the chain and leave the links in
// place. Replacing the link itself would leave the real file with its old content.
TEST(PdfFilePrinterTest, SymlinkedOutputHasItsTargetReplaced) {
  struct Case {
    std::string what;
    // A target that starts with '@' is meant to be absolute; the '@' stands for the temporary
    // folder, whose path is not known before the test runs.
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    // When false the last link dangles, and printing has to create the file it points to.
    bool target_exists;
  };
  const std::vector<Case> cases = {
      {"relative link", {{"out.pdf", "real/listing.pdf"}}, true},
      {"chain of links", {{"out.pdf", "hop.pdf"}, {"hop.pdf", "real/listing.pdf"}}, true},
      {"link in the other folder",
       {{"out.pdf", "real/hop.pdf"}, {"real/hop.pdf", "listing.pdf"}},
       true},
      {"absolute link", {{"out.pdf", "@/real/listing.pdf"}}, true},
      {"dangling link", {{"out.pdf", "real/listing.pdf"}}, false},
  };
  for (const bool unnamed : {true, false}) {
    for (const Case& c : cases) {
      TempDir dir;
      std::filesystem::create_directory(dir.File("real"));
      const std::string real = dir.File("real/listing.pdf");
      if (c.target_exists) {
        WriteFile(real, "old content");
        ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
      }
      for (const auto& [name, target] : c.links) {
        // "@/real/listing.pdf" becomes the folder's path followed by "/real/listing.pdf". Other
        // targets stay relative, and a relative target is resolved from the folder that holds the
        // link: "listing.pdf" inside real/hop.pdf means real/listing.pdf.
        const std::string to = target[0] == '@' ? dir.path() + target.substr(1) : target;
        std::filesystem::create_symlink(to, dir.File(name));
      }
      const mode_t old_mask = ::umask(022);
      PrintOnePage(dir.File("out.pdf"), unnamed);
      ::umask(old_mask);
      const std::string label = c.what + (unnamed ? "" : ", named temporary file");
      for (const auto& link : c.links) {
        EXPECT_TRUE(std::filesystem::is_symlink(dir.File(link.first))) << label;
      }
      EXPECT_THAT(PdfText(real), HasSubstr("new content")) << label;
      // An existing target keeps its 0640; one created through a dangling link gets 0666 less 022,
      // which is 0644.
      EXPECT_EQ(ModeOf(real), c.target_exists ? 0640u : 0644u) << label;
      std::set<std::string> expected{"listing.pdf"};
      // In this case one of the links lies in the real folder itself and is expected there beside
      // the document. Another name would be a leftover temporary file.
      if (c.links.back().first == "real/hop.pdf") expected.insert("hop.pdf");
      EXPECT_EQ(EntriesOf(dir.File("real")), expected) << label;
    }
  }
}

// Two links that point at each other have no file at the end. BeginDoc reports this before a page
// is drawn, and the message names the path the caller gave.
TEST(PdfFilePrinterTest, LinksThatGoRoundAreRefused) {
  TempDir dir;
  std::filesystem::create_symlink("b.pdf", dir.File("a.pdf"));
  std::filesystem::create_symlink("a.pdf", dir.File("b.pdf"));
  auto printer = MakePdfFilePrinter(dir.File("a.pdf"), Paper::kA4);
  EXPECT_THROW_MSG(
      printer->BeginDoc(), EPrinter,
      "Cannot create file " + dir.File("a.pdf") + ": Too many levels of symbolic links");
  EXPECT_FALSE(printer->Printing());
}

// A pipe is refused at BeginDoc, whether named directly or reached through a link. Putting a
// regular file in its place would cut off whoever reads from it.
TEST(PdfFilePrinterTest, PipeAsTheOutputIsNotReplaced) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.pdf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("pipe.pdf", dir.File("link.pdf"));
  for (const std::string& name : {fifo, dir.File("link.pdf")}) {
    auto printer = MakePdfFilePrinter(name, Paper::kA4);
    EXPECT_THROW_MSG(printer->BeginDoc(), EPrinter,
                     "Cannot create file " + name + ": Not a regular file");
    EXPECT_FALSE(printer->Printing());
  }
  // lstat confirms that the entry is still the pipe itself and not a new file under the same name.
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{"link.pdf", "pipe.pdf"}));
}

TEST(PdfFilePrinterTest, NamedTemporaryFileIsHiddenAndGoesOnEveryPath) {
  TempDir dir;
  const std::string pdf = dir.File("named.pdf");
  {
    // Stays set until the end of the block and so covers both documents, the aborted one and the
    // finished one.
    const ScopedEnv named_files("VEKPAGE_NO_UNNAMED_FILES", "1");
    auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
    printer->BeginDoc();
    printer->TextOut(0, 0, "aborted");
    const std::set<std::string> during = dir.Entries();
    // Stops the test before the set is dereferenced below. The single entry also shows that the
    // target's name does not appear while the document is open.
    ASSERT_EQ(during.size(), 1u);
    EXPECT_THAT(*during.begin(), ::testing::MatchesRegex("\\.vekpage-[a-z0-9]{10}"));
    // While it is being written the temporary file is open to its owner alone; the mode that the
    // umask asks for is seen on the finished document.
    EXPECT_EQ(ModeOf(dir.File(*during.begin())), 0600u);
    printer->Abort();
    EXPECT_TRUE(dir.Entries().empty());
    printer->BeginDoc();
    printer->TextOut(0, 0, "ended");
    printer->EndDoc();
  }
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"named.pdf"});
  EXPECT_EQ(PdfText(pdf), "ended\n\f");
}

// The printer goes out of scope with a document open, which has to act like Abort: the unfinished
// pages are dropped and the old target stays.
TEST(PdfFilePrinterTest, DestroyingWithADocumentOpenLeavesNoFile) {
  TempDir dir;
  const std::string pdf = dir.File("open.pdf");
  WriteFile(pdf, "old content");
  {
    auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
    printer->BeginDoc();
    printer->TextOut(0, 0, "unfinished");
    printer->NewPage();
  }
  EXPECT_EQ(ReadFile(pdf), "old content");
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"open.pdf"});
}

// The printer can be made for a folder that does not exist; the failure comes at BeginDoc, before
// drawing starts. It must leave the printer idle and must not create the missing folders.
TEST(PdfFilePrinterTest, MissingFolderFailsAtBeginDoc) {
  TempDir dir;
  const std::string pdf = dir.File("no/such/out.pdf");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  EXPECT_THROW_MSG(printer->BeginDoc(), EPrinter,
                   "Cannot create file " + pdf + ": No such file or directory");
  EXPECT_FALSE(printer->Printing());
  EXPECT_TRUE(dir.Entries().empty());
}

// Unlike a pipe, a folder as the target is noticed at EndDoc and not at BeginDoc, so callers have
// to expect EPrinter from both.
TEST(PdfFilePrinterTest, TargetThatIsAFolderFailsAtEndDocAndLeavesNothing) {
  TempDir dir;
  const std::string target = dir.File("folder.pdf");
  std::filesystem::create_directory(target);
  std::filesystem::create_directory(target + "/inside");  // rename cannot replace it
  auto printer = MakePdfFilePrinter(target, Paper::kA4);
  printer->BeginDoc();
  printer->TextOut(0, 0, "x");
  EXPECT_THROW_MSG(printer->EndDoc(), EPrinter,
                   "Cannot create file " + target + ": Is a directory");
  // A failed EndDoc still ends the document: the printer is idle again and the temporary file is
  // gone.
  EXPECT_FALSE(printer->Printing());
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"folder.pdf"});
  EXPECT_TRUE(std::filesystem::is_directory(target + "/inside"));
}

TEST(PdfFilePrinterTest, RelativePathIsInTheCurrentFolder) {
  TempDir dir;
  // The current folder belongs to the whole process. It is restored before `dir` is destroyed, so
  // the process is not left standing in a folder that is about to be removed.
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  {
    auto printer = MakePdfFilePrinter("relative.pdf", Paper::kLetter);
    printer->BeginDoc();
    printer->EndDoc();
  }
  std::filesystem::current_path(old);
  EXPECT_EQ(dir.Entries(), std::set<std::string>{"relative.pdf"});
}

// The resolution is checked when the printer is made and not at BeginDoc. The path lies in a
// folder that does not exist, yet the error is about the printer and not the file.
TEST(PdfFilePrinterTest, ZeroDpiIsRefused) {
  EXPECT_THROW_MSG(MakePdfFilePrinter("/nonexistent/x.pdf", Paper::kA4, 0), EPrinter,
                   kPrinterNotValid);
}

// A file laid out as another printer lays out its pages: the same paper,
// printable area and resolution, in either orientation.
TEST(PdfFilePrinterLikeTest, TakesTheModelsPaperAndMargins) {
  RecordingDevice::Metrics metrics;
  metrics.units_per_inch = 300;
  metrics.physical_size = {2550, 3300};  // Letter at 300 dpi
  metrics.printing_offset = {60, 45};
  // The four margins differ (60 left, 45 top, 90 right, 75 bottom), so a printer that used the
  // offset for both sides would fail: 2550 - 2 * 60 is 2430 and not 2400.
  metrics.page_width = 2550 - 60 - 90;
  metrics.page_height = 3300 - 45 - 75;
  RecordingDevice model(metrics);
  model.SetOrientation(Orientation::kLandscape);
  TempDir dir;
  const auto printer = MakePdfFilePrinterLike(dir.File("like.pdf"), model);
  // The model was set to landscape above, but the call leaves it in portrait. A caller that goes
  // on using the model has to set its orientation again.
  EXPECT_EQ(model.GetOrientation(), Orientation::kPortrait);
  EXPECT_EQ(printer->UnitsPerInch(), 300);
  EXPECT_EQ(printer->PhysicalPageSize().x, 2550);
  EXPECT_EQ(printer->PhysicalPageSize().y, 3300);
  EXPECT_EQ(printer->PrintingOffset().x, 60);
  EXPECT_EQ(printer->PrintingOffset().y, 45);
  EXPECT_EQ(printer->PageWidth(), 2400);
  EXPECT_EQ(printer->PageHeight(), 3180);
  // The new printer turns by itself from what it took over: 2550 x 3300 becomes 3300 x 2550, and
  // the printable 2400 x 3180 becomes 3180 x 2400.
  printer->SetOrientation(Orientation::kLandscape);
  EXPECT_EQ(printer->PhysicalPageSize().x, 3300);
  EXPECT_EQ(printer->PhysicalPageSize().y, 2550);
  EXPECT_EQ(printer->PageWidth(), 3180);
  EXPECT_EQ(printer->PageHeight(), 2400);
}

// A model that reports 0 units per inch is refused with the same error as a direct request for 0
// dpi.
TEST(PdfFilePrinterLikeTest, AModelWithoutResolutionIsRefused) {
  RecordingDevice::Metrics metrics;
  metrics.units_per_inch = 0;
  RecordingDevice model(metrics);
  TempDir dir;
  EXPECT_THROW_MSG(MakePdfFilePrinterLike(dir.File("like.pdf"), model), EPrinter,
                   kPrinterNotValid);
}

}  // namespace
}  // namespace vekpage
