#include "print/highlighting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "device/recording_device.h"
#include "forms/form_fixture.h"
#include "lexer/fake_lexer.h"
#include "os/thread_budget.h"
#include "print/date_stamp.h"
#include "print/file_pass.h"
#include "print/test_support.h"
#include "test_support/child_run.h"

namespace vekpage {
namespace {

using test_support::Geometry;
using test_support::TempDir;
using test_support::Text;
using test_support::WriteDatedFile;

std::string Style(FontFace face, std::uint32_t color = 0) {
  static constexpr const char* kFaces[] = {"regular", "bold", "italic", "bolditalic"};
  char hex[8];
  std::snprintf(hex, sizeof hex, "%06x", static_cast<unsigned>(color));
  return std::string("style ") + kFaces[static_cast<int>(face)] + " " + hex + "\n";
}

const std::string kRegular = Style(FontFace::kRegular);
const std::string kBold = Style(FontFace::kBold);
const std::string kItalic = Style(FontFace::kItalic);

// One column of 4 rows: 4 lines a page, 5 units a cell, 20 cells a line.
ListingGeometry SmallPages() {
  ListingGeometry g = Geometry(5, 1, 120, 20, 10, 6);
  g.char_width = 5;
  return g;
}

// Lines of the log that draw: the header lines (y 0) left out.
std::string WithoutHeaders(const std::string& log) {
  std::istringstream in(log);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("text ", 0) == 0 && line.find(",0 ") != std::string::npos) continue;
    out += line + "\n";
  }
  return out;
}

// Every character the log draws, by its position: (x, y) -> character, with
// a cell of `cell` units. The log's text is ASCII here.
std::map<std::pair<int, int>, char> Cells(const std::string& log, int cell) {
  std::map<std::pair<int, int>, char> cells;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    int x = 0;
    int y = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "text %d,%d %n", &x, &y, &used) != 2) continue;
    const std::string quoted = line.substr(static_cast<std::size_t>(used));
    std::string text;
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
      if (quoted[i] == '\\') ++i;
      text += quoted[i];
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      cells[{x + static_cast<int>(i) * cell, y}] = text[i];
    }
  }
  return cells;
}

class HighlightedPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDateSettings(DateSettings{});
    device_.BeginDoc();
  }

  static RunOptions Highlight(HighlightMode mode = HighlightMode::kAuto,
                              const std::string& language = {}) {
    RunOptions options;
    options.highlight = mode;
    options.language = language;
    return options;
  }

  // Both passes over `path` in one run state, as the print run makes them;
  // returns what each drew, headers left out.
  std::pair<std::string, std::string> BothSides(const std::string& path,
                                                const RunOptions& options,
                                                LexerMaker make_lexer = MakeLexer,
                                                int threads = 0) {
    PrintRunState run(device_, SmallPages(), options, std::move(make_lexer), threads);
    const FileToPrint file = NamedFile(path);
    device_.SetTextStyle(TextStyle{});
    device_.ClearLog();
    EXPECT_TRUE(run.PrintFilePass(file, true));
    std::string first = WithoutHeaders(device_.Drawing());
    device_.ClearLog();
    EXPECT_TRUE(run.PrintFilePass(file, false));
    return {first, WithoutHeaders(device_.Drawing())};
  }

  TempDir dir_;
  RecordingDevice device_;
};

LexerMaker FakeMaker(std::shared_ptr<FakeLexerLog> log = nullptr, bool parallel = false,
                     bool quick = false) {
  return [log, parallel, quick](const std::string&) {
    return std::make_unique<FakeLexer>(log, parallel, quick);
  };
}

// A lexer of the language that says it does not lex quickly, so that the
// pass lexes ahead with it on workers.
class NotQuick : public Lexer {
 public:
  explicit NotQuick(std::unique_ptr<Lexer> lexer) : lexer_(std::move(lexer)) {}
  void Restart() override { lexer_->Restart(); }
  LexerState SaveState() const override { return lexer_->SaveState(); }
  void RestoreState(const LexerState& state) override { lexer_->RestoreState(state); }
  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    lexer_->LexLine(line, tokens);
  }
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<NotQuick>(lexer_->NewLexer());
  }
  bool LexesInParallel() const override { return lexer_->LexesInParallel(); }

 private:
  std::unique_ptr<Lexer> lexer_;
};

std::unique_ptr<Lexer> MakeNotQuickLexer(const std::string& language) {
  return std::make_unique<NotQuick>(MakeLexer(language));
}

TEST(StyleOfTokenTest, MonochromeAndColour) {
  struct Case {
    TokenKind kind;
    TextStyle mono;
    TextStyle color;
  };
  const Case cases[] = {
      {TokenKind::kPlain, {FontFace::kRegular, 0}, {FontFace::kRegular, 0}},
      {TokenKind::kKeyword, {FontFace::kBold, 0}, {FontFace::kBold, 0x1A237E}},
      {TokenKind::kType, {FontFace::kBold, 0}, {FontFace::kBold, 0x1A237E}},
      {TokenKind::kComment, {FontFace::kItalic, 0}, {FontFace::kItalic, 0x1B5E20}},
      {TokenKind::kString, {FontFace::kRegular, 0}, {FontFace::kRegular, 0x8B1A1A}},
      {TokenKind::kNumber, {FontFace::kRegular, 0}, {FontFace::kRegular, 0}},
      {TokenKind::kPreprocessor, {FontFace::kBold, 0}, {FontFace::kBold, 0x6A1B6A}},
      {TokenKind::kInserted, {FontFace::kBold, 0}, {FontFace::kBold, 0x1B5E20}},
      {TokenKind::kDeleted, {FontFace::kItalic, 0}, {FontFace::kItalic, 0x8B1A1A}},
      {TokenKind::kHunkHeader,
       {FontFace::kRegular, 0x808080},
       {FontFace::kRegular, 0x808080}},
      {TokenKind::kFileHeader, {FontFace::kBold, 0}, {FontFace::kBold, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    EXPECT_EQ(StyleOfToken(c.kind, false), c.mono);
    EXPECT_EQ(StyleOfToken(c.kind, true), c.color);
    EXPECT_EQ(BarsLine(c.kind), c.kind == TokenKind::kDeleted);
  }
}

// A comment that opens on page 1 goes on at the top of page 2, which the
// second pass draws from the state kept by the first; the second pass lexes
// only page 2's lines.
TEST_F(HighlightedPassTest, CommentAcrossAPageBreakIsStyledOnBothSides) {
  const std::string path = WriteDatedFile(dir_ / "a.pas",
                                          "BEGIN\n"
                                          "x\n"
                                          "y\n"
                                          "{ opens\n"
                                          "goes on\n"
                                          "ends } END\n"
                                          "z\n");
  auto log = std::make_shared<FakeLexerLog>();
  const auto [first, second] = BothSides(path, Highlight(), FakeMaker(log), 1);
  EXPECT_EQ(first, kBold + Text(5, 20, "BEGIN") + kRegular + Text(5, 30, "x") +
                       Text(5, 40, "y") + kItalic + Text(5, 50, "{ opens") + "newpage\n");
  // The header of page 2 is drawn regular, then the comment goes on.
  EXPECT_EQ(second, kRegular + kItalic + Text(5, 20, "goes on") + Text(5, 30, "ends }") +
                        kRegular + Text(35, 30, " ") + kBold + Text(40, 30, "END") +
                        kRegular + Text(5, 40, "z"));
  EXPECT_EQ(log->lines, 7 + 3);
  EXPECT_EQ(log->lines_elsewhere, 0);
}

// The same with the real lexer for C, on one thread and with lexing ahead on
// workers: the same pages either way.
TEST_F(HighlightedPassTest, CCommentAcrossAPageBreakIsStyledOnBothSides) {
  const std::string path = WriteDatedFile(dir_ / "a.c",
                                          "int a;\n"
                                          "\n"
                                          "\n"
                                          "/* one\n"
                                          "two */ int b;\n"
                                          "\n");
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    const auto [first, second] = BothSides(path, Highlight(), MakeLexer, threads);
    EXPECT_EQ(first, kBold + Text(5, 20, "int") + kRegular + Text(20, 20, " a;") +
                         Text(5, 30, "") + Text(5, 40, "") + kItalic +
                         Text(5, 50, "/* one") + "newpage\n");
    EXPECT_EQ(second, kRegular + kItalic + Text(5, 20, "two */") + kRegular +
                          Text(35, 20, " ") + kBold + Text(40, 20, "int") + kRegular +
                          Text(55, 20, " b;") + Text(5, 30, ""));
  }
}

TEST_F(HighlightedPassTest, PascalBraceCommentAcrossLines) {
  const std::string path = WriteDatedFile(dir_ / "unit1.pas",
                                          "begin { a\n"
                                          "b }\n"
                                          "end.\n");
  const auto [first, second] = BothSides(path, Highlight());
  EXPECT_EQ(first, kBold + Text(5, 20, "begin") + kRegular + Text(30, 20, " ") + kItalic +
                       Text(35, 20, "{ a") + Text(5, 30, "b }") + kBold +
                       Text(5, 40, "end") + kRegular + Text(20, 40, ".") + "newpage\n");
  EXPECT_EQ(second, "");
}

TEST_F(HighlightedPassTest, StringWithAnEscapedQuote) {
  const std::string path = WriteDatedFile(dir_ / "a.c", "s = \"a\\\"b\"; t = 1;\n");
  const auto [first, second] = BothSides(path, Highlight());
  EXPECT_EQ(first, Text(5, 20, "s = \"a\\\"b\"; t = 1;") + "newpage\n");
  // The string is regular black like the rest; in colour it stands apart.
  RunOptions color = Highlight();
  color.color = true;
  const auto [colored, unused] = BothSides(path, color);
  EXPECT_EQ(colored, Text(5, 20, "s = ") + Style(FontFace::kRegular, 0x8B1A1A) +
                         Text(25, 20, "\"a\\\"b\"") + kRegular +
                         Text(55, 20, "; t = 1;") + "newpage\n");
}

TEST_F(HighlightedPassTest, AnUnknownExtensionPrintsPlain) {
  const std::string path =
      WriteDatedFile(dir_ / "notes.xyz", "int main() { return 0; }\n");
  const auto [first, second] = BothSides(path, Highlight());
  EXPECT_EQ(first, Text(5, 20, "int main() { return ") + "newpage\n");
}

TEST_F(HighlightedPassTest, AScriptIsKnownByItsFirstLine) {
  const std::string path =
      WriteDatedFile(dir_ / "build", "#!/bin/sh\nif true; then :; fi\n");
  const auto [first, second] = BothSides(path, Highlight());
  // The blank between "if" and "true" takes their style: one run.
  EXPECT_EQ(first, kItalic + Text(5, 20, "#!/bin/sh") + kBold + Text(5, 30, "if true") +
                       kRegular + Text(40, 30, "; ") + kBold + Text(50, 30, "then") +
                       kRegular + Text(70, 30, " :; ") + kBold + Text(90, 30, "fi") +
                       "newpage\n");
}

TEST_F(HighlightedPassTest, AForcedLanguageStylesEveryFile) {
  const std::string path = WriteDatedFile(dir_ / "notes.txt", "int x;\n");
  const auto [first, second] = BothSides(path, Highlight(HighlightMode::kLanguage, "c"));
  EXPECT_EQ(first,
            kBold + Text(5, 20, "int") + kRegular + Text(20, 20, " x;") + "newpage\n");
}

// Blanks between two runs of one style are drawn in that style, so that the
// runs go out as one; other bytes between them, or another style, part them.
TEST_F(HighlightedPassTest, BlanksBetweenRunsOfOneStyleJoinThem) {
  const std::string path =
      WriteDatedFile(dir_ / "a.c", "unsigned  long x;\n/* a */ /* b */ int\n");
  const auto [first, second] = BothSides(path, Highlight());
  EXPECT_EQ(first, kBold + Text(5, 20, "unsigned  long") + kRegular +
                       Text(75, 20, " x;") + kItalic + Text(5, 30, "/* a */ /* b */") +
                       kRegular + Text(80, 30, " ") + kBold + Text(85, 30, "int") +
                       "newpage\n");
}

// A tab between two runs of one style joins them as a space does: it is
// drawn as the spaces it stands for, in that style.
TEST_F(HighlightedPassTest, ATabBetweenRunsOfOneStyleJoinsThem) {
  const std::string path = WriteDatedFile(dir_ / "a.c", "int\tlong x;\n");
  const auto [first, second] = BothSides(path, Highlight());
  EXPECT_EQ(first, kBold + Text(5, 20, "int     long") + kRegular + Text(65, 20, " x;") +
                       "newpage\n");
}

// The blanks that indent a line take the style of its first run, which
// then starts the line: one run less. A plain byte before the first run
// leaves the indent plain.
TEST_F(HighlightedPassTest, BlanksThatIndentALineTakeItsFirstRunsStyle) {
  const std::string path = WriteDatedFile(
      dir_ / "a.c", "    return x;\n  /* c */ int\n\t return;\n ( int\n");
  const auto [first, second] = BothSides(path, Highlight());
  EXPECT_EQ(first, kBold + Text(5, 20, "    return") + kRegular + Text(55, 20, " x;") +
                       kItalic + Text(5, 30, "  /* c */") + kRegular + Text(50, 30, " ") +
                       kBold + Text(55, 30, "int") + Text(5, 40, "         return") +
                       kRegular + Text(80, 40, ";") + Text(5, 50, " ( ") + kBold +
                       Text(20, 50, "int") + "newpage\n");
}

TEST_F(HighlightedPassTest, HighlightingOffDrawsEachLineOnce) {
  const std::string path = WriteDatedFile(dir_ / "a.c", "int x; /* c */\n");
  const auto [first, second] = BothSides(path, RunOptions{});
  EXPECT_EQ(first, Text(5, 20, "int x; /* c */") + "newpage\n");
}

// A diff is styled without highlighting too, known by its name or by its
// first line: added lines bold, removed ones italic with a bar in the gap
// left of the column, hunk headers grey, file headers bold. Other files stay
// plain, and the highlighting module is never asked.
TEST_F(HighlightedPassTest, ADiffIsStyledWithoutHighlighting) {
  const std::string hunk =
      "@@ -1,2 +1,2 @@\n"
      "-old\n"
      "+new\n"
      " same\n";
  const std::string hunk_drawn =
      Style(FontFace::kRegular, 0x808080) + Text(5, 20, "@@ -1,2 +1,2 @@") + kItalic +
      Text(5, 30, "-old") + "bar 3,30\n" + kBold + Text(5, 40, "+new") + kRegular +
      Text(5, 50, " same") + "newpage\n";
  const auto never = [](const std::string& language) -> std::unique_ptr<Lexer> {
    ADD_FAILURE() << "asked for " << language;
    return nullptr;
  };
  const auto diff_only = [](const std::string& language) {
    EXPECT_EQ(language, "diff");
    return MakeLexer(language);
  };
  for (const char* name : {"fix.patch", "fix.DIFF", "changes"}) {
    SCOPED_TRACE(name);
    const auto [first, second] =
        BothSides(WriteDatedFile(dir_ / name, hunk), RunOptions{}, diff_only);
    EXPECT_EQ(first, hunk_drawn);
    EXPECT_EQ(second, "");
  }
  const auto [first, second] = BothSides(WriteDatedFile(dir_ / "git.txt",
                                                        "diff --git a/x b/x\n"
                                                        "--- a/x\n"
                                                        "+++ b/x\n"
                                                        "@@ -1 +1 @@\n"
                                                        "--- a removed line\n"),
                                         RunOptions{}, diff_only);
  EXPECT_EQ(first, kBold + Text(5, 20, "diff --git a/x b/x") + Text(5, 30, "--- a/x") +
                       Text(5, 40, "+++ b/x") + Style(FontFace::kRegular, 0x808080) +
                       Text(5, 50, "@@ -1 +1 @@") + "newpage\n");
  // The header of page 2 is drawn regular first.
  EXPECT_EQ(second,
            kRegular + kItalic + Text(5, 20, "--- a removed line") + "bar 3,20\n");
  // Not a diff: plain, and no lexer is made.
  const auto [plain, plain_second] =
      BothSides(WriteDatedFile(dir_ / "notes.txt", "-old\n+new\n"), RunOptions{}, never);
  EXPECT_EQ(plain, Text(5, 20, "-old") + Text(5, 30, "+new") + "newpage\n");
}

// In colour the added lines are dark green and the removed ones dark red, the
// bar in the removed line's colour; --highlight=diff takes any file as one.
TEST_F(HighlightedPassTest, ADiffInColour) {
  RunOptions color = Highlight(HighlightMode::kLanguage, "diff");
  color.color = true;
  const auto [first, second] =
      BothSides(WriteDatedFile(dir_ / "a.c", "@@ -1 +1 @@\n-int x;\n+long x;\n"), color);
  EXPECT_EQ(first, Style(FontFace::kRegular, 0x808080) + Text(5, 20, "@@ -1 +1 @@") +
                       Style(FontFace::kItalic, 0x8B1A1A) + Text(5, 30, "-int x;") +
                       "bar 3,30\n" + Style(FontFace::kBold, 0x1B5E20) +
                       Text(5, 40, "+long x;") + "newpage\n");
}

// A form file highlights as its text: a binary one as it is converted, a
// text one as it stands.
TEST_F(HighlightedPassTest, FormFilesHighlightConvertedOrAsText) {
  FormBuilder body;
  body.Object("TForm1", "Form1").Property("Caption").String("Hi").End().End();
  const auto [converted, converted_back] =
      BothSides(WriteDatedFile(dir_ / "u.DFM", FormResource(body)), Highlight());
  EXPECT_EQ(converted, kBold + Text(5, 20, "object") + kRegular +
                           Text(35, 20, " Form1: TForm1") +
                           Text(5, 30, "  Caption = 'Hi'") + kBold + Text(5, 40, "end") +
                           "newpage\n");
  const auto [text, text_back] = BothSides(
      WriteDatedFile(dir_ / "t.dfm", "object F: TF\n  Left = 8\nend\n"), Highlight());
  EXPECT_EQ(text, kBold + Text(5, 20, "object") + kRegular + Text(35, 20, " F: TF") +
                      Text(5, 30, "  Left = 8") + kBold + Text(5, 40, "end") +
                      "newpage\n");
}

// Styled and plain pages put every character at the same place, and a
// styled line is cut at the plain one's column, tabs and all.
TEST_F(HighlightedPassTest, StyledAndPlainPutEveryCharacterAtTheSameX) {
  std::string text;
  for (int i = 0; i < 40; ++i) {
    text += "\tint v" + std::to_string(i) + " = 0x" + std::to_string(i * 37) +
            "; /* a comment that runs past the column */ char *s = \"x\\\"y\";\n";
    text += "#define M" + std::to_string(i) + " \"text\" // tail\n";
  }
  const std::string path = WriteDatedFile(dir_ / "mix.c", text);
  const auto [plain_first, plain_second] = BothSides(path, RunOptions{});
  RunOptions styled = Highlight();
  styled.tab_size = 4;
  RunOptions plain_tabs;
  plain_tabs.tab_size = 4;
  const auto [tabs_first, tabs_second] = BothSides(path, plain_tabs);
  const auto [first, second] = BothSides(path, styled);
  EXPECT_NE(first, tabs_first);
  EXPECT_EQ(Cells(first, 5), Cells(tabs_first, 5));
  EXPECT_EQ(Cells(second, 5), Cells(tabs_second, 5));
  EXPECT_NE(Cells(first, 5), Cells(plain_first, 5));  // the tab size counts
}

// Lexing ahead on workers gives the pages that lexing every line on the
// pass's own thread gives, for a file of many pages with comments that cross
// page breaks.
TEST_F(HighlightedPassTest, LexingAheadGivesTheSamePages) {
  std::string text;
  for (int i = 0; i < 5000; ++i) {
    if (i % 7 == 3) {
      text += "/* opens " + std::to_string(i) + "\n";
    } else if (i % 7 == 5) {
      text += "closes */ int x" + std::to_string(i) + ";\n";
    } else {
      text += "if (y == " + std::to_string(i) + ") return \"s\";\n";
    }
  }
  const std::string path = WriteDatedFile(dir_ / "big.c", text);
  const auto inline_pages = BothSides(path, Highlight(), MakeLexer, 1);
  for (int threads : {2, 3, 8}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(BothSides(path, Highlight(), MakeNotQuickLexer, threads), inline_pages);
    EXPECT_EQ(BothSides(path, Highlight(), MakeLexer, threads), inline_pages);
  }
}

// A lexer that lexes quickly lexes every line of a file of some size once,
// in order, on one thread beside the pass (none is lexed a second time, as
// a guessed start would be), and the drawn pages' lines again in the second
// pass from their kept states; with one thread, all on the pass's own.
TEST_F(HighlightedPassTest, AQuickLexerLexesOnAThreadBesideThePass) {
  std::string text;
  const std::string tail(70, 'y');
  for (int i = 0; i < 1000; ++i)
    text += (i % 9 == 0 ? "{ a" : i % 9 == 4 ? "} BEGIN" : "x") + tail + "\n";
  const std::string path = WriteDatedFile(dir_ / "a.pas", text);
  const auto inline_pages = BothSides(path, Highlight(), FakeMaker(nullptr, true), 1);
  auto log = std::make_shared<FakeLexerLog>();
  EXPECT_EQ(BothSides(path, Highlight(), FakeMaker(log, true, true), 4), inline_pages);
  EXPECT_EQ(log->lines_elsewhere, 1000 + 500);
  EXPECT_EQ(log->lines, 1000 + 500);
  auto alone = std::make_shared<FakeLexerLog>();
  EXPECT_EQ(BothSides(path, Highlight(), FakeMaker(alone, true, true), 1), inline_pages);
  EXPECT_EQ(alone->lines_elsewhere, 0);
  EXPECT_EQ(alone->lines, 1000 + 500);
}

// A small file is lexed on the pass's own thread by a quick lexer: waking
// another thread for it would cost more than lexing it.
TEST_F(HighlightedPassTest, AQuickLexerLexesASmallFileOnThePassesThread) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += i % 9 == 0 ? "{ a\n" : i % 9 == 4 ? "} BEGIN\n" : "x\n";
  const std::string path = WriteDatedFile(dir_ / "a.pas", text);
  const auto inline_pages = BothSides(path, Highlight(), FakeMaker(nullptr, true), 1);
  auto log = std::make_shared<FakeLexerLog>();
  EXPECT_EQ(BothSides(path, Highlight(), FakeMaker(log, true, true), 4), inline_pages);
  EXPECT_EQ(log->lines_elsewhere, 0);
  EXPECT_EQ(log->lines, 1000 + 500);
}

// Small files hinted before their passes are lexed ahead, each line once,
// on the lexing thread, with the pages that lexing on the pass's thread
// gives; the first, not hinted, is lexed on the pass's.
TEST_F(HighlightedPassTest, FilesHintedAreLexedAhead) {
  std::vector<std::string> paths;
  int lines = 0;
  for (int f = 0; f < 8; ++f) {
    std::string text;
    for (int i = 0; i < 20 + 7 * f; ++i, ++lines)
      text += i % 9 == 0 ? "{ a\n" : i % 9 == 4 ? "} BEGIN\n" : "x 'y' 12\n";
    paths.push_back(WriteDatedFile(dir_ / ("f" + std::to_string(f) + ".pas"), text));
  }
  const auto print = [&](int threads, const std::shared_ptr<FakeLexerLog>& log) {
    PrintRunState run(device_, SmallPages(), Highlight(), FakeMaker(log, true, true),
                      threads);
    device_.SetTextStyle(TextStyle{});
    device_.ClearLog();
    for (std::size_t f = 0; f < paths.size(); ++f) {
      if (f + 1 < paths.size()) run.ExpectFile(NamedFile(paths[f + 1]));
      EXPECT_TRUE(run.PassFile(NamedFile(paths[f]), PassKind::kEveryPage));
    }
    return WithoutHeaders(device_.Drawing());
  };
  const std::string alone = print(1, nullptr);
  auto log = std::make_shared<FakeLexerLog>();
  EXPECT_EQ(print(4, log), alone);
  EXPECT_EQ(log->lines, lines);
  EXPECT_EQ(log->lines_elsewhere, lines - 20);
}

// A process that may start no more threads (its user's limit reached)
// lexes every line on the pass's thread, with the same pages, rather than
// ending.
TEST_F(HighlightedPassTest, NoThreadToBeHadLexesOnThePassesThread) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += i % 9 == 0 ? "{ a\n" : i % 9 == 4 ? "} BEGIN\n" : "x\n";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string path = WriteDatedFile(dir_ / "threads.pas", text);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const auto inline_pages = BothSides(path, Highlight(), FakeMaker(nullptr, true), 1);
  const test_support::ChildEnd end = test_support::RunWithoutThreads([&] {
    return BothSides(path, Highlight(), FakeMaker(nullptr, true), 4) == inline_pages ? 0
                                                                                     : 1;
  });
  EXPECT_EQ(end.code, 0) << end.Describe();
}

// Lexers ahead that cannot be started give their places of the thread
// budget back: after passes that found no thread to be had, the budget is
// whole again.
TEST_F(HighlightedPassTest, ThreadsThatCannotStartGiveTheirPlacesBack) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += i % 9 == 0 ? "{ a\n" : i % 9 == 4 ? "} BEGIN\n" : "x\n";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  const std::string path = WriteDatedFile(dir_ / "threads.pas", text);
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const test_support::ChildEnd end = test_support::RunWithoutThreads([&] {
    const ScopedThreadLimit limit(6);
    for (int i = 0; i < 3; ++i) {
      BothSides(path, Highlight(), FakeMaker(nullptr, true), 4);
      if (ThreadBudget::Shared().InUse() != 1) return 1;
    }
    return ThreadBudget::Shared().Take(5) == 5 ? 0 : 2;
  });
  EXPECT_EQ(end.code, 0) << end.Describe();
}

// With workers, the lines are lexed on them: every line in the first pass
// (and again on the pass's thread those of a page whose start was guessed
// wrong: here comments run across the starts of many pages), and only the
// drawn pages' lines in the second.
TEST_F(HighlightedPassTest, WorkersLexAheadOfThePass) {
  std::string text;
  for (int i = 0; i < 1000; ++i)
    text += i % 9 == 0 ? "{ a\n" : i % 9 == 4 ? "} BEGIN\n" : "x\n";
  const std::string path = WriteDatedFile(dir_ / "a.pas", text);
  const auto inline_pages = BothSides(path, Highlight(), FakeMaker(nullptr, true), 1);
  auto log = std::make_shared<FakeLexerLog>();
  PrintRunState run(device_, SmallPages(), Highlight(), FakeMaker(log, true), 4);
  const FileToPrint file = NamedFile(path);
  device_.SetTextStyle(TextStyle{});
  device_.ClearLog();
  ASSERT_TRUE(run.PrintFilePass(file, true));
  EXPECT_EQ(WithoutHeaders(device_.Drawing()), inline_pages.first);
  EXPECT_EQ(log->lines_elsewhere, 1000);
  const int lexed_again = log->lines - 1000;
  EXPECT_GT(lexed_again, 0);
  EXPECT_LT(lexed_again, 250);
  device_.ClearLog();
  ASSERT_TRUE(run.PrintFilePass(file, false));
  EXPECT_EQ(WithoutHeaders(device_.Drawing()), inline_pages.second);
  EXPECT_EQ(log->lines_elsewhere, 1000 + 500);
  EXPECT_EQ(log->lines, 1000 + lexed_again + 500);
}

// One pass over every page (a printer's duplex, or one side) draws each page
// styled as two passes would, lexing each line once, ahead on workers or not.
TEST_F(HighlightedPassTest, OnePassOverEveryPage) {
  std::string text;
  for (int i = 0; i < 400; ++i) {
    text += i % 6 == 2 ? "/* opens\n" : i % 6 == 4 ? "*/ int x;\n" : "return 1;\n";
  }
  const std::string path = WriteDatedFile(dir_ / "a.c", text);
  std::string pages[2];
  for (int threads : {1, 4}) {
    PrintRunState run(device_, SmallPages(), Highlight(), MakeLexer, threads);
    const FileToPrint file = NamedFile(path);
    device_.SetTextStyle(TextStyle{});
    device_.ClearLog();
    ASSERT_TRUE(run.PassFile(file, PassKind::kEveryPage));
    pages[threads == 1 ? 0 : 1] = WithoutHeaders(device_.Drawing());
  }
  EXPECT_EQ(pages[0], pages[1]);
  // Page 2 begins inside a comment: its first line is italic.
  const std::size_t second_page = pages[0].find("newpage\n");
  ASSERT_NE(second_page, std::string::npos);
  const std::string top = "newpage\n" + kRegular + kItalic + Text(5, 20, "*/");
  EXPECT_EQ(pages[0].substr(second_page, top.size()), top);
}

// A pass stopped part-way keeps no states; the next pass over the file lexes
// it again from its start and still colours its pages right.
TEST_F(HighlightedPassTest, AStoppedPassKeepsNoStates) {
  const std::string path = WriteDatedFile(dir_ / "a.pas",
                                          "{ a\n"
                                          "b\n"
                                          "c\n"
                                          "d\n"
                                          "e } END\n");
  PrintRunState run(device_, SmallPages(), Highlight(), FakeMaker(), 1);
  const FileToPrint file = NamedFile(path);
  run.SetPageHook([](int) { return false; });
  EXPECT_FALSE(run.PrintFilePass(file, true));
  run.SetPageHook(nullptr);
  device_.ClearLog();
  EXPECT_TRUE(run.PrintFilePass(file, false));
  // (The break that the stopped pass owed comes first.)
  EXPECT_EQ(WithoutHeaders(device_.Drawing()),
            "newpage\n" + kRegular + kItalic + Text(5, 20, "e }") + kRegular +
                Text(20, 20, " ") + kBold + Text(25, 20, "END"));
}

// A file that changes between the passes loses colours, never lines.
TEST_F(HighlightedPassTest, AFileChangedBetweenPassesStillPrints) {
  const std::string path =
      WriteDatedFile(dir_ / "a.c", "int a;\nint b;\nint c;\nint d;\n/* x\n");
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    PrintRunState run(device_, SmallPages(), Highlight(), MakeLexer, threads);
    const FileToPrint file = NamedFile(path);
    EXPECT_TRUE(run.PrintFilePass(file, true));
    WriteDatedFile(path, "a\nb\nc\nd\ne\nf\ng\nh\ni\n");
    device_.ClearLog();
    EXPECT_TRUE(run.PrintFilePass(file, false));
    const std::map<std::pair<int, int>, char> cells =
        Cells(WithoutHeaders(device_.Drawing()), 5);
    EXPECT_EQ(cells.size(), 4u);
    WriteDatedFile(path, "int a;\nint b;\nint c;\nint d;\n/* x\n");
  }
}

// A file's language and page states are kept only for a pass that reads it
// again: after the last pass over it nothing of it is kept, so a run over
// many files holds one file's states at a time. A pass over a file dropped
// so lexes it from its start again and colours it as before.
TEST_F(HighlightedPassTest, NothingOfAFileIsKeptAfterItsLastPass) {
  const std::string path = WriteDatedFile(dir_ / "a.pas",
                                          "{ a\n"
                                          "b\n"
                                          "c\n"
                                          "d\n"
                                          "e } END\n");
  const auto pass = [&](Highlighting& highlighting, bool read_again) {
    std::vector<Token> last;
    highlighting.BeginFile(path, 4, false, [](int) { return true; });
    int row = 0;
    for (const char* line : {"{ a", "b", "c", "d", "e } END"}) {
      if (row % 4 == 0) highlighting.BeginPage(row / 4 + 1, true);
      const std::span<const Token> runs = highlighting.Line(line);
      last.assign(runs.begin(), runs.end());
      ++row;
    }
    highlighting.EndFile(true, read_again);
    return last;
  };
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Highlighting highlighting(Highlight(), FakeMaker(), threads);
    const std::vector<Token> kept = pass(highlighting, true);
    EXPECT_EQ(highlighting.FilesKept(), 1u);
    const std::vector<Token> again = pass(highlighting, false);
    EXPECT_EQ(highlighting.FilesKept(), 0u);
    const std::vector<Token> anew = pass(highlighting, false);
    EXPECT_EQ(highlighting.FilesKept(), 0u);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front().kind, TokenKind::kComment);
    EXPECT_EQ(again, kept);
    EXPECT_EQ(anew, kept);
  }
}

// A run of one pass over each file keeps nothing of the files it printed.
TEST_F(HighlightedPassTest, OnePassOverManyFilesKeepsNoFile) {
  PrintRunState run(device_, SmallPages(), Highlight(), MakeLexer, 1);
  for (int i = 0; i < 20; ++i) {
    const std::string path =
        WriteDatedFile(dir_ / ("f" + std::to_string(i) + ".c"), "/* a\nb */ int c;\n");
    ASSERT_TRUE(run.PassFile(NamedFile(path), PassKind::kEveryPage));
  }
  EXPECT_EQ(run.HighlightedFilesKept(), 0u);
  const std::string path = WriteDatedFile(dir_ / "g.c", "/* a\nb */ int c;\n");
  ASSERT_TRUE(run.PassFile(NamedFile(path), PassKind::kFronts));
  EXPECT_EQ(run.HighlightedFilesKept(), 1u);
  ASSERT_TRUE(run.PassFile(NamedFile(path), PassKind::kBacks));
  EXPECT_EQ(run.HighlightedFilesKept(), 0u);
}

// The first side of a two-sided run keeps nothing of a plain file, which
// the second side decides again; a diff's states are kept for its backs.
TEST_F(HighlightedPassTest, AFirstSideKeepsNothingOfAPlainFile) {
  PrintRunState run(device_, SmallPages(), RunOptions{}, MakeLexer, 1);
  const std::string plain = WriteDatedFile(dir_ / "notes.txt", "a\nb\nc\nd\ne\nf\ng\n");
  ASSERT_TRUE(run.PassFile(NamedFile(plain), PassKind::kFronts));
  EXPECT_EQ(run.HighlightedFilesKept(), 0u);
  const std::string diff =
      WriteDatedFile(dir_ / "change.txt", "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a\n+b\n");
  ASSERT_TRUE(run.PassFile(NamedFile(diff), PassKind::kFronts));
  EXPECT_EQ(run.HighlightedFilesKept(), 1u);
  ASSERT_TRUE(run.PassFile(NamedFile(plain), PassKind::kBacks));
  ASSERT_TRUE(run.PassFile(NamedFile(diff), PassKind::kBacks));
  EXPECT_EQ(run.HighlightedFilesKept(), 0u);
}

}  // namespace
}  // namespace vekpage
