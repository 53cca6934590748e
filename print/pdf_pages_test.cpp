// The listing pages as a PDF reader sees them: the text layer of a document
// that shows every feature of the page, and pictures of its pages, against
// the committed ones in print/testdata/. With VEKPAGE_WRITE_GUARDS=1 in the
// environment the tests write those files instead (and pass): for a change
// of the page made on purpose.

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/printers.h"
#include "gtest/gtest.h"
#include "lexer/languages.h"
#include "lexer/lexer.h"
#include "print/print_run.h"
#include "print/test_support.h"
#include "test_support/pdf_tools.h"
#include "test_support/scoped_env.h"

namespace vekpage {
namespace {

using test_support::PdfFonts;
using test_support::PdfText;
using test_support::RunCommand;
using test_support::SetModificationTime;
using test_support::ShellQuote;
using test_support::TempDir;

const std::string kData = std::string(VEKPAGE_SOURCE_DIR) + "/print/testdata/";

bool Writing() {
  const char* v = std::getenv("VEKPAGE_WRITE_GUARDS");
  return v != nullptr && std::string(v) == "1";
}

void Spill(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

class AlwaysOk : public PrintObserver {
 public:
  bool ConfirmSecondSide(const SecondSideRequest&) override { return true; }
};

// A C file that shows every feature of a listing page: tabs, a line cut at
// the column, wide characters, marks, control characters, enough lines for
// two columns and a second page.
std::string FeatureSource() {
  std::string s =
      "/* every feature of a listing page */\n"
      "int\tx;\t\t/* tab-aligned */\n"
      "\t\tswitch (y) {\n"
      "\tcase 1:\treturn 2;\n"
      "char *s = \"a line long enough to be cut at the end of its column, with more "
      "words after the cut than anyone would print on paper, and then some more\";\n"
      "/* 日本語のコメント */ int wide = 1;\n"
      "const char *check = \"✓ done\"; /* 😀 */\n"
      "e\xCC\x81t\xC3\xA9 /* a combining mark, then a precomposed one */\n"
      "ctl\x01 del\x7F end\n";
  for (int i = 10; i <= 230; ++i) {
    s += "    value_" + std::to_string(i) + " = compute(" + std::to_string(i * 7) +
         ");\t/* step */\n";
  }
  return s;
}

// The document of the feature file printed in two columns with line numbers
// and cut marks, every page in order.
std::string PrintFeatures(const TempDir& dir) {
  const std::string source = test_support::WriteDatedFile(
      dir.File("features.c"), FeatureSource(), test_support::DefaultFileTime());
  const std::string pdf = dir.File("features.pdf");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  RunOptions options;
  options.layout = 2;
  options.duplex = DuplexMode::kOff;
  options.line_numbers = true;
  options.mark_cut = true;
  FileList files{source};
  AlwaysOk observer;
  PrintListings(files, options, *printer, observer);
  return pdf;
}

// A page of styled text as highlighting draws it: every face, a colour, the
// grey of line numbers, a cut mark, straight through the printer device.
std::string PrintStyles(const TempDir& dir) {
  const std::string pdf = dir.File("styles.pdf");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  printer->SetOrientation(Orientation::kLandscape);
  printer->SetFontSize(7);
  printer->SetTitle("styles");
  printer->BeginDoc();
  const int line = printer->TextHeight("0");
  const int cell = printer->TextWidth("0");
  const struct {
    TextStyle style;
    const char* text;
  } runs[] = {
      {{FontFace::kRegular, 0x000000}, "regular: int x = 0; // 日本語 ✓"},
      {{FontFace::kBold, 0x000000}, "bold: while (x < 10) { 中文 }"},
      {{FontFace::kItalic, 0x000000}, "italic: /* a comment, é ü ß */"},
      {{FontFace::kBoldItalic, 0x000000}, "bold italic: #define MAX 100"},
      {{FontFace::kBold, 0x000080}, "dark blue keywords: return break"},
      {{FontFace::kItalic, 0x006400}, "dark green comments // note"},
      {{FontFace::kRegular, 0x8B0000}, "dark red strings \"hello\""},
      {{FontFace::kRegular, 0x808080}, "  123 a grey line number"},
  };
  int y = 0;
  for (const auto& run : runs) {
    printer->SetTextStyle(run.style);
    printer->TextOut(0, y, run.text);
    // The styles of one line side by side, as a highlighted line has them.
    printer->SetTextStyle(TextStyle{FontFace::kBold, 0x000000});
    printer->TextOut(50 * cell, y, "if");
    printer->SetTextStyle(run.style);
    printer->TextOut(53 * cell, y, "(x)");
    y += line;
  }
  printer->DrawCutMark(60 * cell, 0);
  printer->EndDoc();
  return pdf;
}

// One line of each script that reads other than left to right letter by
// letter: right to left, joined, shaped in clusters, emoji sequences.
const char* const
    kScriptLines[] =
        {
            "// \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD",  // Hebrew
            "// \u0645\u0631\u062D\u0628\u0627 "
            "\u0628\u0627\u0644\u0639\u0627\u0644\u0645",  // Arabic
            "x[2] = 12; // \u05E9\u05DC\u05D5\u05DD (\u05E2\u05D5\u05DC\u05DD) "
            "\u05D8\u05D5\u05D1",
            "// \u0928\u092E\u0938\u094D\u0924\u0947 "
            "\u0939\u093F\u0928\u094D\u0926\u0940",  // Devanagari
            "// \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A",  // Thai
            "ok = \"\U0001F44D\U0001F3FD \U0001F44B\U0001F3FF\"; /* modifiers */",
            "flag = \"\U0001F1E9\U0001F1EA\"; /* a flag */",
            "family = \"\U0001F468\u200D\U0001F469\u200D\U0001F467\"; /* ZWJ */",
};

// The script lines as a C file, printed in one column, its largest letters.
std::string PrintScripts(const TempDir& dir) {
  std::string source;
  for (const char* line : kScriptLines) source += std::string(line) + "\n";
  const std::string file = test_support::WriteDatedFile(dir.File("scripts.c"), source,
                                                        test_support::DefaultFileTime());
  const std::string pdf = dir.File("scripts.pdf");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  RunOptions options;
  options.layout = 1;
  options.duplex = DuplexMode::kOff;
  FileList files{file};
  AlwaysOk observer;
  PrintListings(files, options, *printer, observer);
  return pdf;
}

// The folder of a test's files reads the same on every machine.
std::string WithoutFolder(std::string text, const std::string& path) {
  const std::string folder = path;
  for (std::size_t at; (at = text.find(folder)) != std::string::npos;)
    text.replace(at, folder.size(), "/DIR");
  return text;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::string pixels;  // grey, a byte per pixel, rows from the top
};

Picture ReadPgm(const std::string& bytes) {
  Picture p;
  int max = 0;
  int consumed = 0;
  if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &p.width, &p.height, &max, &consumed) !=
          3 ||
      max != 255) {
    throw std::runtime_error("not a grey picture");
  }
  p.pixels = bytes.substr(static_cast<std::size_t>(consumed) + 1);
  if (p.pixels.size() != static_cast<std::size_t>(p.width) * p.height)
    throw std::runtime_error("a picture cut short");
  return p;
}

// Page `page` of `pdf` in grey at `dpi`.
Picture Render(const std::string& pdf, int page, int dpi = 60) {
  const std::string n = std::to_string(page);
  return ReadPgm(RunCommand("pdftoppm -gray -r " + std::to_string(dpi) + " -f " + n +
                            " -l " + n + " " + ShellQuote(pdf)));
}

std::string Pgm(const Picture& p) {
  return "P5\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n" +
         p.pixels;
}

// The band at the top of a page at 60 dpi that holds the header, whose path
// names the test's own folder: 26 points.
constexpr int kHeaderRows = 22;

// The pictures agree, below the header, when no more than 0.05 % of their
// pixels (one in `per_differ`) differ by more than a quarter of the grey scale: edges may be
// shaded a little differently, but no glyph, mark or line may move or
// change.
void ExpectLooksLike(const Picture& got, const std::string& reference,
                     int header_rows = kHeaderRows, std::size_t per_differ = 2000) {
  const std::string path = kData + reference + ".pgm.gz";
  if (Writing()) {
    TempDir dir;
    Spill(dir.File("p.pgm"), Pgm(got));
    RunCommand("gzip -9nc " + ShellQuote(dir.File("p.pgm")) + " > " + ShellQuote(path));
    return;
  }
  const Picture want = ReadPgm(RunCommand("gzip -dc " + ShellQuote(path)));
  ASSERT_EQ(got.width, want.width) << reference;
  ASSERT_EQ(got.height, want.height) << reference;
  std::size_t differ = 0;
  for (std::size_t i = static_cast<std::size_t>(header_rows) * got.width;
       i < got.pixels.size(); ++i) {
    const int a = static_cast<unsigned char>(got.pixels[i]);
    const int b = static_cast<unsigned char>(want.pixels[i]);
    if (std::abs(a - b) > 64) ++differ;
  }
  EXPECT_LE(differ, got.pixels.size() / per_differ)
      << reference << ": " << differ << " of " << got.pixels.size() << " pixels differ";
}

// `got` is the committed text `reference`.
void ExpectText(const std::string& got, const std::string& reference) {
  const std::string path = kData + reference;
  if (Writing()) {
    Spill(path, got);
    return;
  }
  EXPECT_EQ(got, test_support::ReadFile(path)) << reference;
}

class PdfPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The header's date stamp is the file's time in the local zone.
    tz_.emplace("TZ", "UTC");
    ::tzset();
  }
  void TearDown() override {
    tz_.reset();
    ::tzset();
  }

 private:
  std::optional<test_support::ScopedEnv> tz_;
};

TEST_F(PdfPagesTest, TextLayerOfEveryFeature) {
  TempDir dir;
  const std::string pdf = PrintFeatures(dir);
  // In reading order: pdftotext's -layout guesses columns from the glyphs'
  // fonts and places, which no reader of the text sees.
  ExpectText(WithoutFolder(PdfText(pdf, 0, /*layout=*/false), dir.path()),
             "features.txt");
}

TEST_F(PdfPagesTest, PagesOfEveryFeatureLookAsBefore) {
  TempDir dir;
  const std::string pdf = PrintFeatures(dir);
  // The first page holds every feature; the last one the end of a file.
  ExpectLooksLike(Render(pdf, 1), "features-1");
  ExpectLooksLike(Render(pdf, 2), "features-2");
}

TEST_F(PdfPagesTest, StylesReadAndLookAsBefore) {
  TempDir dir;
  const std::string pdf = PrintStyles(dir);
  ExpectText(PdfText(pdf, 0, /*layout=*/false), "styles.txt");
  ExpectLooksLike(Render(pdf, 1), "styles-1");
  // Every face drawn is embedded, each once.
  const std::string fonts = PdfFonts(pdf);
  for (const char* face : {"+LiberationMono ", "+LiberationMono-Bold ",
                           "+LiberationMono-Italic ", "+LiberationMono-BoldItalic "}) {
    EXPECT_NE(fonts.find(face), std::string::npos) << face << " in\n" << fonts;
  }
}

// `diff` printed as a diff in one column, rendered at 150 dpi.
Picture PrintDiff(const TempDir& dir, const std::string& name, const std::string& diff) {
  const std::string file =
      test_support::WriteDatedFile(dir.File(name), diff, test_support::DefaultFileTime());
  const std::string pdf = dir.File(name + ".pdf");
  auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  RunOptions options;
  options.layout = 1;
  options.duplex = DuplexMode::kOff;
  FileList files{file};
  AlwaysOk observer;
  PrintListings(files, options, *printer, observer);
  return Render(pdf, 1, 150);
}

// The rows, below the header, that have a dark pixel in columns [left, right).
std::vector<bool> DarkRows(const Picture& p, int left, int right) {
  std::vector<bool> dark(static_cast<std::size_t>(p.height), false);
  for (int y = kHeaderRows * 150 / 60; y < p.height; ++y) {
    for (int x = std::max(0, left); x < right; ++x) {
      if (static_cast<unsigned char>(
              p.pixels[static_cast<std::size_t>(y) * p.width + x]) < 128) {
        dark[static_cast<std::size_t>(y)] = true;
      }
    }
  }
  return dark;
}

// The removed lines of a diff carry a bar in the gap left of their column,
// and nothing else is drawn there: read from the rendered page, against the
// same diff whose removed lines are added ones.
TEST_F(PdfPagesTest, RemovedLinesOfADiffCarryABar) {
  TempDir dir;
  const std::string removed = "@@ -1,5 +1,5 @@\n one\n-two\n-three\n four\n-five\n";
  std::string added = removed;
  for (std::size_t at; (at = added.find("\n-")) != std::string::npos;)
    added[at + 1] = '+';
  const Picture with_bars = PrintDiff(dir, "removed.diff", removed);
  const Picture without = PrintDiff(dir, "added.diff", added);
  ASSERT_EQ(with_bars.width, without.width);
  // The text's left edge: the first column with a dark pixel below the
  // header, on the page without bars.
  int text_left = without.width;
  for (int x = 0; x < without.width && text_left == without.width; ++x) {
    for (int y = kHeaderRows * 150 / 60; y < without.height; ++y) {
      if (static_cast<unsigned char>(
              without.pixels[static_cast<std::size_t>(y) * without.width + x]) < 128) {
        text_left = x;
        break;
      }
    }
  }
  ASSERT_LT(text_left, without.width);
  // A cell of 7-point Courier at 150 dpi is some 9 pixels: the strip of one
  // cell left of the text.
  const int strip = 9;
  const std::vector<bool> none = DarkRows(without, text_left - strip, text_left);
  EXPECT_EQ(std::count(none.begin(), none.end(), true), 0);
  const std::vector<bool> bars = DarkRows(with_bars, text_left - strip, text_left);
  // Two bars: one through the two removed lines in a row, one beside the
  // last line; the first twice as tall as the second.
  std::vector<int> runs;
  for (std::size_t y = 0; y < bars.size(); ++y) {
    if (!bars[y]) continue;
    if (y == 0 || !bars[y - 1]) runs.push_back(0);
    ++runs.back();
  }
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NEAR(static_cast<double>(runs[0]) / runs[1], 2.0, 0.2);
  // The text itself is where it was: the bars add, move nothing.
  EXPECT_EQ(DarkRows(with_bars, 0, text_left - strip),
            DarkRows(without, 0, text_left - strip));
}

TEST_F(PdfPagesTest, FontsAreEmbeddedSubsets) {
  TempDir dir;
  const std::string pdf = PrintFeatures(dir);
  const std::string fonts = PdfFonts(pdf);
  ASSERT_FALSE(fonts.empty());
  std::size_t start = 0;
  while (start < fonts.size()) {
    const std::size_t end = fonts.find('\n', start);
    const std::string line = fonts.substr(start, end - start);
    // name, type..., encoding, emb, sub, uni, object, generation
    EXPECT_NE(line.find(" yes yes yes "), std::string::npos) << line;
    EXPECT_EQ(line[6], '+') << line;
    start = end == std::string::npos ? fonts.size() : end + 1;
  }
}

TEST_F(PdfPagesTest, ScriptsReadBackAsWritten) {
  TempDir dir;
  const std::string pdf = PrintScripts(dir);
  // Every line one line of the text, in the order it was written, in the
  // raw order of the glyphs too.
  for (const bool raw : {false, true}) {
    std::string text = RunCommand(std::string("pdftotext") + (raw ? " -raw" : "") +
                                  " -enc UTF-8 " + ShellQuote(pdf) + " - 2>/dev/null");
    // pdftotext puts a right-to-left run it turns back into reading order
    // between the invisible RLE and PDF.
    for (const std::string mark : {"\u202B", "\u202C"}) {
      for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
        text.erase(at, mark.size());
    }
    for (const char* line : kScriptLines) {
      EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos)
          << line << (raw ? " (raw)" : "") << " in\n"
          << text;
    }
    EXPECT_EQ(text.find("\uFFFD"), std::string::npos) << text;
  }
}

TEST_F(PdfPagesTest, ScriptsLookAsBefore) {
  TempDir dir;
  const std::string pdf = PrintScripts(dir);
  // At 150 dpi a letter of the one-column page is some 20 pixels high: its
  // order and joins show. The header, which names the folder: 60 rows.
  // A page mostly blank: one pixel in 20000 may differ (some 100), less
  // than a letter's joins.
  ExpectLooksLike(Render(pdf, 1, 150), "scripts-1", 60, 20000);
}

// The threads of this process: the test's own and those a run started.
int ThreadsNow() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

// Counts the process's threads on every page of the run.
class ThreadCounter : public PrintObserver {
 public:
  bool ConfirmSecondSide(const SecondSideRequest&) override { return true; }
  bool Progress(const PrintProgress& progress) override {
    if (progress.page > 0) {
      ++pages;
      most = std::max(most, ThreadsNow());
    }
    return true;
  }
  int pages = 0;
  int most = 0;
};

// With one job a highlighted run starts no thread: the pass lexes and the
// writer builds the pages on the caller's thread, for a language of the
// library's lexers (Ada, which would be lexed ahead on workers) as for one of
// ours (C).
TEST_F(PdfPagesTest, OneJobRunsOnTheCallersThread) {
  const std::unique_ptr<Lexer> ada = MakeLexer("ada");
  ASSERT_TRUE(ada->LexesInParallel() && !ada->LexesQuickly());
  TempDir dir;
  for (const char* name : {"a.adb", "a.c"}) {
    SCOPED_TRACE(name);
    const bool library = std::string(name) == "a.adb";
    // More pages than the workers would lex ahead, so that they are still
    // there while pages are made.
    std::string text;
    for (int i = 0; i < 20000; ++i) {
      const std::string n = std::to_string(i);
      text += library ? "procedure P" + n + " is begin null; end P" + n + "; -- step\n"
                      : "int f" + n + "(void) { return " + n + "; } /* step */\n";
    }
    const std::string source = test_support::WriteDatedFile(
        dir.File(name), text, test_support::DefaultFileTime());
    const std::string pdf = dir.File(std::string(name) + ".pdf");
    const int before = ThreadsNow();
    ThreadCounter counter;
    {
      auto printer = MakePdfFilePrinter(pdf, Paper::kA4, 600, 1);
      RunOptions options;
      options.layout = 2;
      options.duplex = DuplexMode::kOff;
      options.highlight = HighlightMode::kAuto;
      options.jobs = 1;
      FileList files{source};
      PrintListings(files, options, *printer, counter);
    }
    EXPECT_GT(counter.pages, 100);
    EXPECT_EQ(counter.most, before);
    // The listing was highlighted: its keywords are bold.
    EXPECT_NE(PdfFonts(pdf).find("+LiberationMono-Bold "), std::string::npos);
  }
}

// With N jobs the run has at most N threads at any page, its own included:
// the writer's workers (the printer asked for one per core) and the lexers
// ahead share one budget. It does use more than its own thread.
TEST_F(PdfPagesTest, JobsBoundEveryThreadOfTheRun) {
  TempDir dir;
  std::string ada_text, c_text;
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    ada_text += "procedure P" + n + " is begin null; end P" + n + "; -- step\n";
    c_text += "int f" + n + "(void) { return " + n + "; } /* step */\n";
  }
  const std::string ada = test_support::WriteDatedFile(dir.File("a.adb"), ada_text,
                                                       test_support::DefaultFileTime());
  const std::string c = test_support::WriteDatedFile(dir.File("a.c"), c_text,
                                                     test_support::DefaultFileTime());
  // A sanitizer starts a thread of its own with the process's second one:
  // it is there before the threads are counted.
  std::thread([] {}).join();
  for (const int jobs : {2, 4}) {
    for (const DuplexMode duplex : {DuplexMode::kOff, DuplexMode::kManual}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs) +
                   (duplex == DuplexMode::kManual ? ", two passes" : ", one pass"));
      const std::string pdf = dir.File("out.pdf");
      const int before = ThreadsNow();
      ThreadCounter counter;
      {
        auto printer = MakePdfFilePrinter(pdf, Paper::kA4, 600, 0);
        RunOptions options;
        options.layout = 2;
        options.duplex = duplex;
        options.highlight = HighlightMode::kAuto;
        options.jobs = jobs;
        FileList files{ada, c};
        PrintListings(files, options, *printer, counter);
      }
      EXPECT_GT(counter.pages, 100);
      EXPECT_LE(counter.most, before + jobs - 1);
      EXPECT_GT(counter.most, before);
      EXPECT_NE(PdfFonts(pdf).find("+LiberationMono-Bold "), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vekpage
