// Listings printed into real PDF files and read back with poppler's tools:
// where the characters stand, which characters come back, which fonts are
// embedded.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "device/printers.h"
#include "fonts/listing_fonts.h"
#include "print/date_stamp.h"
#include "print/print_run.h"
#include "print/test_support.h"
#include "test_support/files.h"
#include "test_support/pdf_tools.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::RunCommand;
using test_support::ShellQuote;
using test_support::TempDir;
using test_support::WriteDatedFile;
using ::testing::HasSubstr;
using ::testing::Not;

// Says OK at the second-side prompt, so a two-sided run by hand goes on to its backs; a false here
// would end the run as kDiscarded and fail the check in Print. The other callbacks keep their
// defaults, so warnings and notes are dropped.
class Confirming : public PrintObserver {
 public:
  bool ConfirmSecondSide(const SecondSideRequest&) override { return true; }
};

// One word of pdftotext -bbox.
struct Word {
  // Left and top edge of the word's box (xMin, yMin) in points, as pdftotext gives them.
  double x = 0;
  double y = 0;
  std::string text;
};

// Reads page 1 only, and everything on it, the header's words too. The text stays as it is in the
// XML, so an ampersand or angle bracket comes back as its entity.
std::vector<Word> Words(const std::string& pdf) {
  vekpage::test_support::ExpectSoundPdf(pdf);
  const std::string xml =
      RunCommand("pdftotext -bbox -f 1 -l 1 " + ShellQuote(pdf) + " -");
  const std::regex pattern(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">"
      "([^<]*)</word>");
  std::vector<Word> words;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    words.push_back(Word{std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
  }
  return words;
}

// The x of every word `text`, top to bottom.
std::vector<double> XOf(const std::vector<Word>& words, const std::string& text) {
  // Whole words are compared: "1" does not find "1234567", which the test of line numbers relies
  // on.
  std::vector<double> xs;
  for (const Word& w : words)
    if (w.text == text) xs.push_back(w.x);
  return xs;
}

class PdfTextTest : public ::testing::Test {
 protected:
  // The date settings outlive a test, and LocaleHeaderTest changes them: they are reset on both
  // sides, so that no test prints its header with another's.
  void SetUp() override { SetDateSettings(DateSettings{}); }
  void TearDown() override { SetDateSettings(DateSettings{}); }

  // Writes `text` as a source file, prints it and returns the PDF's path, "a.c" giving "a.c.pdf".
  // A second print in one test needs another name, or it replaces the first. The outcome is
  // checked with EXPECT, as ASSERT cannot be used in a function that returns a value.
  std::string Print(const std::string& name, const std::string& text,
                    const RunOptions& options = RunOptions{}) {
    const std::string source = WriteDatedFile(dir_ / name, text);
    const std::string pdf = dir_ / (name + ".pdf");
    auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
    FileList files{source};
    Confirming observer;
    EXPECT_EQ(PrintListings(files, options, *printer, observer), RunOutcome::kEnded);
    return pdf;
  }

  TempDir dir_;
};

// 7 pt at 600 dpi: a cell is 35 pixels, 4.2 points.
constexpr double kCell = 35 * 72.0 / 600;

TEST_F(PdfTextTest, TabsAndWideCharactersLineUpWithTheirCells) {
  const std::string pdf =
      Print("a.c", "\tX\n1234567 X\n\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E X\n123456 X\n");
  const std::vector<double> xs = XOf(Words(pdf), "X");
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_NEAR(xs[0], xs[1], 0.01);  // the tab stop is 8 cells in
  EXPECT_NEAR(xs[2], xs[3], 0.01);  // three wide characters take six cells
  // X stands in cell 8 on the first two lines and in cell 7 on the last two (six cells and a
  // space), so the pairs are one cell, 4.2 points, apart.
  EXPECT_NEAR(xs[0] - xs[2], kCell, 0.01);
}

TEST_F(PdfTextTest, TabSizeOneIsOneBlankCell) {
  RunOptions options;
  // With a stop at every cell a tab is as wide as a space: one puts X in cell 1, two put it in
  // cell 2.
  options.tab_size = 1;
  const std::vector<double> xs =
      XOf(Words(Print("a.c", "\tX\n X\n\t\tX\n  X\n", options)), "X");
  ASSERT_EQ(xs.size(), 4u);
  EXPECT_NEAR(xs[0], xs[1], 0.01);
  EXPECT_NEAR(xs[2], xs[3], 0.01);
  EXPECT_NEAR(xs[2] - xs[0], kCell, 0.01);
}

TEST_F(PdfTextTest, LineNumbersMoveTheTextByTheGutter) {
  const std::string text = "\tX\n1234567 X\n";
  const std::vector<double> plain = XOf(Words(Print("a.c", text)), "X");
  RunOptions options;
  options.line_numbers = true;
  const std::string pdf = Print("b.c", text, options);
  const std::vector<Word> words = Words(pdf);
  const std::vector<double> numbered = XOf(words, "X");
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(numbered.size(), 2u);
  EXPECT_NEAR(numbered[0], numbered[1], 0.01);
  EXPECT_NEAR(numbered[0] - plain[0], 5 * kCell, 0.01);  // 4 digits and a space
  // The words come from the whole page, so the size checks below also make sure that no other bare
  // 1 or 2 is mistaken for a line number.
  const std::vector<double> one = XOf(words, "1");
  const std::vector<double> two = XOf(words, "2");
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(two.size(), 1u);
  // X is in cell 8 of the text, so taking 8 cells from its plain place gives the left edge. In a
  // field of four digits a lone digit stands in cell 3, 12.6 points from that edge.
  EXPECT_NEAR(one[0], plain[0] - 8 * kCell + 3 * kCell, 0.01);  // right-aligned
  EXPECT_NEAR(one[0], two[0], 0.01);
}

// Japanese, Korean, a check mark and emoji come back as themselves, each
// drawn from a fallback font that the PDF embeds.
TEST_F(PdfTextTest, EveryScriptComesBackAndItsFontIsEmbedded) {
  const std::string cjk =
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x82\xB3"
      "\xE3\x83\xA1\xE3\x83\xB3\xE3\x83\x88";  // 日本語のコメント
  const std::string korean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4";  // 한국어
  const std::string symbols =
      "ok \xE2\x9C\x93 \xF0\x9F\x98\x80 \xF0\x9F\x91\x8D";  // ✓ 😀 👍
  const std::string pdf =
      Print("a.c", "// " + cjk + "\n// " + korean + "\n// " + symbols + "\n");
  const std::string text = test_support::PdfText(pdf);
  EXPECT_THAT(text, HasSubstr("// " + cjk + "\n"));
  EXPECT_THAT(text, HasSubstr("// " + korean + "\n"));
  EXPECT_THAT(text, HasSubstr("// " + symbols + "\n"));
  EXPECT_THAT(text, Not(HasSubstr("\xEF\xBF\xBD")));  // U+FFFD

  const std::string fonts = RunCommand("pdffonts " + ShellQuote(pdf));
  // Asks the font choice itself which fallback serves one character of each script, so the test
  // names no font and holds on machines with different ones installed.
  ListingFonts listing("Courier New");
  for (const char32_t code : {U'\u65e5', U'\ud55c', U'\u2713', U'\U0001F600'}) {
    const ListingFonts::Choice choice = listing.Find(code, false, false);
    // Without a fallback the pattern below would only show that the main font is embedded.
    ASSERT_TRUE(choice.fallback);
    SCOPED_TRACE(choice.font->postscript_name());
    // "ABCDEF+Name  CID TrueType  Identity-H  yes yes yes ..."
    EXPECT_THAT(fonts, ::testing::ContainsRegex("\\+" + choice.font->postscript_name() +
                                                " +[A-Za-z ]+ +[A-Za-z-]+ +yes +yes"));
  }
}

// The style's face is the one drawn: bold and italic Liberation Mono.
TEST_F(PdfTextTest, StylesDrawTheirFaces) {
  const std::string pdf = dir_ / "styles.pdf";
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  // The device is driven directly here, so the test itself sets the size and opens and closes the
  // document. The lines are 100 pixels apart, 12 points at 600 dpi, enough to keep 7 pt words from
  // overlapping.
  printer->SetFontSize(7);
  printer->BeginDoc();
  printer->TextOut(0, 0, "regular");
  printer->SetTextStyle(TextStyle{FontFace::kBold, 0});
  printer->TextOut(0, 100, "bold");
  printer->SetTextStyle(TextStyle{FontFace::kItalic, 0});
  printer->TextOut(0, 200, "italic");
  printer->SetTextStyle(TextStyle{FontFace::kBoldItalic, 0});
  printer->TextOut(0, 300, "both");
  printer->EndDoc();
  const std::string fonts = RunCommand("pdffonts " + ShellQuote(pdf));
  // The blank after each name matters: without it "LiberationMono" would also be found in
  // "LiberationMono-Bold", and a missing regular face would go unnoticed.
  for (const char* face : {"LiberationMono ", "LiberationMono-Bold ",
                           "LiberationMono-Italic ", "LiberationMono-BoldItalic "}) {
    EXPECT_THAT(fonts, HasSubstr(std::string("+") + face));
  }
  const std::vector<Word> words = Words(pdf);
  ASSERT_EQ(words.size(), 4u);
  for (const Word& w : words) EXPECT_NEAR(w.x, words[0].x, 0.01) << w.text;
}

// A locale that the machine may lack, made as the tests' set-up (root can
// write the locale archive); false when it cannot be had.
bool HaveLocale(const char* language, const char* name) {
  const auto exists = [name] {
    // Only tries to load the locale; the process's own locale stays as it is.
    const locale_t locale = newlocale(LC_ALL_MASK, name, nullptr);
    if (locale != nullptr) freelocale(locale);
    return locale != nullptr;
  };
  if (exists()) return true;
  if (::geteuid() == 0) {
    const std::string command = std::string("localedef -i ") + language + " -f UTF-8 " +
                                name + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
  }
  // Without root nothing was made, and this gives false as before; after localedef it confirms
  // that the new locale loads.
  return exists();
}

struct LocaleCase {
  // The source definition for localedef, and also the test's name suffix: googletest takes
  // letters, digits and underscores there, which rules out `name` with its dot and hyphen.
  const char* language;
  const char* name;
  const char* sample;  // a character the stamp shows
};

class LocaleHeaderTest : public PdfTextTest,
                         public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleHeaderTest, StampShowsItsOwnCharacters) {
  const LocaleCase& c = GetParam();
  if (!HaveLocale(c.language, c.name)) {
    // On a CI machine a missing locale is a failure, as a skip there would quietly lose the test.
    if (std::getenv("CI")) FAIL() << c.name << " cannot be made";
    GTEST_SKIP() << c.name << " is not installed";
  }
  // LC_ALL is set only while the settings are read; the guard ends with the lambda, before
  // anything prints.
  const DateSettings settings = [&c] {
    const test_support::ScopedEnv lc_all("LC_ALL", c.name);
    return DateSettingsFromLocale();
  }();
  // Must come before both Print and FileStamp, so that the header and the expected stamp are made
  // with the same settings.
  SetDateSettings(settings);
  const std::string pdf = Print("a.c", "x\n");
  const std::string stamp = FileStamp(dir_ / "a.c");
  // The header is compared with a stamp from the same code, so this check is what shows that the
  // locale took effect at all.
  EXPECT_THAT(stamp, HasSubstr(c.sample));
  const std::string text = test_support::PdfText(pdf, 1);
  EXPECT_THAT(text, HasSubstr(" @ " + test_support::Lower(stamp)));
  EXPECT_THAT(text, Not(HasSubstr("\xEF\xBF\xBD")));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleHeaderTest,
    ::testing::Values(LocaleCase{"ko_KR", "ko_KR.UTF-8", "\xEB\x85\x84"},
                      LocaleCase{"ja_JP", "ja_JP.UTF-8", "\xE5\xB9\xB4"}),
    [](const auto& info) { return std::string(info.param.language); });

}  // namespace
}  // namespace vekpage
