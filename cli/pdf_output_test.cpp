// The program itself, run as a user runs it: files of different lengths into
// a real PDF file, read back with pdfinfo and pdftotext.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "forms/form_fixture.h"
#include "source/file_names.h"
#include "test_support/pdf_tools.h"
#include "test_support/pipe_feeder.h"
#include "test_support/run_program.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kVekpage = std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage";

using ::vekpage::test_support::FedFifo;
using ::vekpage::test_support::ScopedEnv;
using ::vekpage::test_support::TempDir;

using ::vekpage::test_support::ProgramResult;
using ::vekpage::test_support::ReadFile;
using ::vekpage::test_support::WriteFile;
using ::vekpage::test_support::RunProgram;

// Runs vekpage with `args` on a pseudo-terminal (stdin, stdout and stderr)
// of `columns` columns, and returns what it wrote there.
ProgramResult RunOnTerminal(const std::vector<std::string>& args, int columns) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(kVekpage.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ProgramResult result;
  if (pid < 0) return result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Pages of a file of `lines` lines when a page holds `capacity` lines.
int PagesOf(int lines, int capacity) { return (lines + capacity - 1) / capacity; }

std::string Marker(const std::string& name, int line) {
  char text[64];
  std::snprintf(text, sizeof text, "%s line %06d;", name.c_str(), line);
  return text;
}

class PdfOutputTest : public ::testing::Test {
 protected:
  std::string MakeFile(const std::string& name, int lines) {
    std::ofstream file(dir_.File(name), std::ios::binary);
    for (int i = 1; i <= lines; ++i) file << Marker(name, i) << "\n";
    return dir_.File(name);
  }

  // The lines a page of the file holds in layout `layout`, from the
  // geometry that -v reports.
  int PageCapacity(const std::string& layout) {
    MakeFile("probe.c", 1);
    const ProgramResult probe = RunProgram({kVekpage, "-v", "-l", layout, "-o",
                                            dir_.File("probe.pdf"), dir_.File("probe.c")},
                                           dir_.path());
    EXPECT_EQ(probe.code, 0) << probe.err;
    std::smatch match;
    const std::regex pattern("Listing: (\\d+) columns? of .*, (\\d+) lines per page");
    if (!std::regex_search(probe.out, match, pattern)) {
      ADD_FAILURE() << "no geometry in: " << probe.out;
      return 1;
    }
    std::filesystem::remove(dir_.File("probe.c"));
    std::filesystem::remove(dir_.File("probe.pdf"));
    return std::stoi(match[1]) * (std::stoi(match[2]) - 2);
  }

  int PdfPages(const std::string& pdf) {
    vekpage::test_support::ExpectSoundPdf(pdf);
    const ProgramResult info = RunProgram({"/usr/bin/pdfinfo", pdf}, dir_.path());
    std::smatch match;
    const std::regex pattern("Pages:\\s+(\\d+)");
    if (info.code != 0 || !std::regex_search(info.out, match, pattern)) {
      ADD_FAILURE() << "pdfinfo failed: " << info.err;
      return -1;
    }
    return std::stoi(match[1]);
  }

  std::string PageText(const std::string& pdf, int page) {
    vekpage::test_support::ExpectSoundPdf(pdf);
    const std::string number = std::to_string(page);
    return RunProgram({"/usr/bin/pdftotext", "-f", number, "-l", number, pdf, "-"},
                      dir_.path())
        .out;
  }

  TempDir dir_;
};

// What one printer page of the document should show: page `page` of a file
// (its header and its first and last lines), or nothing.
struct ExpectedPage {
  std::string file;  // "" for a blank back
  int page = 0;
  int first_line = 0;
  int last_line = 0;
};

// The printer pages of `files` (name, lines) as the sides mode orders them.
std::vector<ExpectedPage> ExpectedOrder(
    const std::string& duplex, const std::vector<std::pair<std::string, int>>& files,
    int capacity) {
  const auto page_of = [capacity](const std::string& name, int lines, int page) {
    if (lines == 0) return ExpectedPage{name, 1, 0, 0};  // a header alone
    return ExpectedPage{name, page, (page - 1) * capacity + 1,
                        std::min(page * capacity, lines)};
  };
  std::vector<ExpectedPage> expected;
  if (duplex == "manual") {
    for (int side = 1; side <= 2; ++side) {
      for (const auto& [name, lines] : files) {
        const int pages = std::max(1, PagesOf(lines, capacity));
        for (int sheet = 0; sheet < (pages + 1) / 2; ++sheet) {
          const int page = 2 * sheet + side;
          expected.push_back(page > pages ? ExpectedPage{} : page_of(name, lines, page));
        }
      }
    }
    return expected;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& [name, lines] = files[i];
    const int pages = std::max(1, PagesOf(lines, capacity));
    for (int page = 1; page <= pages; ++page)
      expected.push_back(page_of(name, lines, page));
    // Every file from a fresh sheet, and no blank page at the end.
    if (duplex == "auto" && pages % 2 == 1 && i + 1 < files.size())
      expected.push_back({});
  }
  return expected;
}

// A test for each sides mode (--duplex manual, auto, off).
class SidesPdfTest : public PdfOutputTest,
                     public ::testing::WithParamInterface<const char*> {};

TEST_P(SidesPdfTest, PagesOfFilesOfDifferentLengths) {
  const std::string duplex = GetParam();
  const int capacity = PageCapacity("2");
  ASSERT_GT(capacity, 10);
  // 1, 2, 0 (an empty file: its header alone), 3 and 5 pages; the last page
  // of each only partly filled.
  const std::vector<std::pair<std::string, int>> files = {
      {"one.c", capacity / 2},
      {"two.c", capacity + 3},
      {"empty.c", 0},
      {"three.c", 2 * capacity + 1},
      {"five.c", 4 * capacity + capacity / 3}};
  std::vector<std::string> args = {kVekpage, "-o", "listing.pdf"};
  // A PDF file is written in reading order unless asked otherwise.
  if (duplex != "auto") args.insert(args.end(), {"--duplex", duplex});
  for (const auto& [name, lines] : files) {
    MakeFile(name, lines);
    args.push_back(name);
  }
  // Relative names: the program runs in the folder through a shell-like PWD.
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  ProgramResult run;
  {
    const ScopedEnv pwd("PWD", dir_.path());
    run = RunProgram(args, dir_.path());
  }
  std::filesystem::current_path(saved);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  const std::vector<ExpectedPage> expected = ExpectedOrder(duplex, files, capacity);
  // Sheets by hand: 1+1+1+2+3 each side; auto: 1+1, 2, 1+1, 3+1, 5; off: 12.
  ASSERT_EQ(expected.size(), duplex == "manual" ? 16u : duplex == "auto" ? 15u : 12u);
  const std::string pdf = dir_.File("listing.pdf");
  ASSERT_EQ(PdfPages(pdf), static_cast<int>(expected.size()));
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const ExpectedPage& want = expected[k];
    const std::string text = PageText(pdf, static_cast<int>(k) + 1);
    SCOPED_TRACE("printer page " + std::to_string(k + 1));
    if (want.file.empty()) {
      EXPECT_EQ(text.find_first_not_of(" \n\f"), std::string::npos) << text;
      continue;
    }
    const std::string header = "page " + std::to_string(want.page) + ": " +
                               dir_.File(want.file) + " @ ";
    EXPECT_THAT(text, HasSubstr(header));
    // One header per printer page.
    EXPECT_EQ(text.find("page ", text.find(header) + 1), std::string::npos);
    if (want.first_line == 0) {
      EXPECT_THAT(text, Not(HasSubstr(" line "))) << text;
      continue;
    }
    EXPECT_THAT(text, HasSubstr(Marker(want.file, want.first_line)));
    EXPECT_THAT(text, HasSubstr(Marker(want.file, want.last_line)));
    EXPECT_THAT(text, Not(HasSubstr(Marker(want.file, want.last_line + 1))));
    if (want.first_line > 1) {
      EXPECT_THAT(text, Not(HasSubstr(Marker(want.file, want.first_line - 1))));
    }
  }
}

// Blanks collapsed to one and none at a line's start, so that columns of
// figures compare as words (pdftotext -layout indents a row by its guess of
// the page's columns).
std::string Words(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
    out += c;
  }
  return out;
}

TEST_P(SidesPdfTest, ContentsNameWhereEachFileStarts) {
  const std::string duplex = GetParam();
  const int capacity = PageCapacity("2");
  ASSERT_GT(capacity, 10);
  // 1, 2 and 3 pages; the contents takes one.
  MakeFile("one.c", 5);
  MakeFile("two.c", capacity + 1);
  MakeFile("three.c", 2 * capacity + 1);
  const ProgramResult run =
      RunProgram({kVekpage, "--toc", "--duplex", duplex, "-o", dir_.File("toc.pdf"),
                  dir_.File("one.c"), dir_.File("two.c"), dir_.File("three.c")},
                 dir_.path());
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string pdf = dir_.File("toc.pdf");
  const std::string contents =
      Words(RunProgram({"/usr/bin/pdftotext", "-layout", "-f", "1", "-l", "1", pdf, "-"},
                       dir_.path())
                .out);
  const std::string first = dir_.File("one.c");
  EXPECT_THAT(contents, HasSubstr("page 1: contents of " + first + " and 2 more @ "));
  const bool sheets = duplex != "off";
  EXPECT_THAT(contents, HasSubstr(sheets ? "\nsheet page pages lines file\n"
                                         : "\npage pages lines file\n"));
  struct Row {
    std::string name;
    int lines;
    int pages;
    int start;  // sheet, or page one-sided
  };
  const std::vector<Row> rows =
      sheets ? std::vector<Row>{{"one.c", 5, 1, 2},
                                {"two.c", capacity + 1, 2, 3},
                                {"three.c", 2 * capacity + 1, 3, 4}}
             : std::vector<Row>{{"one.c", 5, 1, 2},
                                {"two.c", capacity + 1, 2, 3},
                                {"three.c", 2 * capacity + 1, 3, 5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Two-sided, the sheet and then the page in reading order, both sides
    // of every sheet counted.
    const std::string where =
        sheets ? std::to_string(row.start) + " " + std::to_string(2 * row.start - 1)
               : std::to_string(row.start);
    EXPECT_THAT(contents,
                HasSubstr("\n" + where + " " + std::to_string(row.pages) + " " +
                          std::to_string(row.lines) + " " + dir_.File(row.name) + "\n"));
    // The file's first page is where the contents says: by hand the fronts
    // come first, one a sheet; the printer's duplex unit takes two pages a
    // sheet.
    const int at = duplex == "manual" ? row.start
                   : duplex == "auto" ? 2 * row.start - 1
                                      : row.start;
    EXPECT_THAT(PageText(pdf, at),
                HasSubstr("page 1: " + dir_.File(row.name)));
  }
}

INSTANTIATE_TEST_SUITE_P(Sides, SidesPdfTest, ::testing::Values("manual", "auto", "off"),
                         [](const auto& info) { return std::string(info.param); });

// One source file in two columns: the header in small letters (as asked),
// the lines down the first column and on into the second, long lines cut to
// the column.
TEST_F(PdfOutputTest, OneFileColumnByColumnWithCutLines) {
  const ProgramResult mkdir = RunProgram({"/bin/mkdir", dir_.File("Src")}, dir_.path());
  ASSERT_EQ(mkdir.code, 0);
  const std::string name = dir_.File("Src/Main.C");
  const int rows = PageCapacity("2") / 2;
  const int lines = rows + 10;
  {
    std::ofstream file(name, std::ios::binary);
    for (int i = 1; i <= lines; ++i) {
      if (i == 3) {
        file << "L0003 " << std::string(300, 'x') << "\r\n";
      } else {
        char text[16];
        std::snprintf(text, sizeof text, "L%04d", i);
        file << text << "\r\n";
      }
    }
  }
  const ProgramResult run = RunProgram(
      {kVekpage, "-v", "--header-case=lower", "-o", dir_.File("a.pdf"), name},
      dir_.path());
  ASSERT_EQ(run.code, 0) << run.err;
  std::smatch match;
  ASSERT_TRUE(
      std::regex_search(run.out, match, std::regex("columns? of (\\d+) characters")));
  const int chars_per_line = std::stoi(match[1]);

  EXPECT_EQ(PdfPages(dir_.File("a.pdf")), 1);  // one page: no blank back after it
  const std::string text = RunProgram({"/usr/bin/pdftotext", "-layout", "-f", "1", "-l",
                                       "1", dir_.File("a.pdf"), "-"},
                                      dir_.path())
                               .out;
  EXPECT_THAT(text, HasSubstr("page 1: " + AsciiLower(name) + " @ "));
  EXPECT_THAT(text, Not(HasSubstr("Main.C")));
  // By default the path keeps its letters; the rest stays in small letters.
  const ProgramResult kept_run =
      RunProgram({kVekpage, "-o", dir_.File("b.pdf"), name}, dir_.path());
  ASSERT_EQ(kept_run.code, 0) << kept_run.err;
  EXPECT_THAT(RunProgram({"/usr/bin/pdftotext", dir_.File("b.pdf"), "-"}, dir_.path()).out,
              HasSubstr("page 1: " + name + " @ "));
  const ProgramResult wrong =
      RunProgram({kVekpage, "--header-case=upper", "-o", dir_.File("c.pdf"), name},
                 dir_.path());
  EXPECT_EQ(wrong.code, 2);
  EXPECT_THAT(wrong.err, HasSubstr("vekpage: header case must be keep or lower, not \"upper\""));
  // Row r of the first column stands beside row r of the second.
  const auto row_pair = [](int left, int right) {
    char text[32];
    std::snprintf(text, sizeof text, "L%04d +L%04d\n", left, right);
    return std::string(text);
  };
  EXPECT_THAT(text, testing::ContainsRegex(row_pair(1, rows + 1)));
  EXPECT_THAT(text, testing::ContainsRegex(row_pair(10, rows + 10)));
  // The long line keeps exactly chars_per_line characters.
  const std::string kept = "L0003 " + std::string(chars_per_line - 6, 'x');
  EXPECT_THAT(text, HasSubstr(kept + " "));
  EXPECT_THAT(text, Not(HasSubstr(kept + "x")));
}

TEST_F(PdfOutputTest, EveryLayoutGivesTheSheetsItsGeometrySays) {
  for (const std::string layout : {"1", "3"}) {
    SCOPED_TRACE("layout " + layout);
    const int capacity = PageCapacity(layout);
    ASSERT_GT(capacity, 10);
    MakeFile("a.c", 3 * capacity);  // 3 pages: 2 sheets per side
    const ProgramResult run = RunProgram({kVekpage, "-l", layout, "--duplex", "manual",
                                          "-o", dir_.File("a.pdf"), dir_.File("a.c")},
                                         dir_.path());
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(PdfPages(dir_.File("a.pdf")), 4);
    EXPECT_THAT(PageText(dir_.File("a.pdf"), 2), HasSubstr(Marker("a.c", 3 * capacity)));
  }
}

TEST_F(PdfOutputTest, LetterPaperIsLetterSized) {
  MakeFile("a.c", 5);
  const ProgramResult run = RunProgram({kVekpage, "-l", "1", "--paper", "letter", "-o",
                                        dir_.File("a.pdf"), dir_.File("a.c")},
                                       dir_.path());
  ASSERT_EQ(run.code, 0) << run.err;
  vekpage::test_support::ExpectSoundPdf(dir_.File("a.pdf"));
  const ProgramResult info =
      RunProgram({"/usr/bin/pdfinfo", dir_.File("a.pdf")}, dir_.path());
  EXPECT_THAT(info.out, HasSubstr("612 x 792 pts"));
}

TEST_F(PdfOutputTest, MissingFileStopsTheRunBeforeItPrints) {
  MakeFile("a.c", 10);
  const std::string pdf = dir_.File("out.pdf");
  const ProgramResult run = RunProgram(
      {kVekpage, "-o", pdf, dir_.File("a.c"), dir_.File("missing.c")}, dir_.path());
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err,
            "vekpage: " + dir_.File("missing.c") + ": No such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // Nothing else was left behind either.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"a.c"});

  // An existing file of that name is left as it was.
  std::ofstream(pdf) << "old";
  EXPECT_EQ(RunProgram({kVekpage, "-o", pdf, dir_.File("a.c"), dir_.File("missing.c")},
                       dir_.path())
                .code,
            1);
  EXPECT_EQ(ReadFile(pdf), "old");
}

// Every line of `count` lines of `name` (Marker) shows in the PDF's text.
void ExpectEveryLine(const std::string& text, const std::string& name, int count) {
  int missing = 0;
  for (int i = 1; i <= count; ++i) {
    if (text.find(Marker(name, i)) == std::string::npos && ++missing <= 3) {
      ADD_FAILURE() << "line " << i << " of " << name << " is not printed";
    }
  }
  EXPECT_EQ(missing, 0);
}

std::string MarkedLines(const std::string& name, int count) {
  std::string data;
  for (int i = 1; i <= count; ++i) data += Marker(name, i) + "\n";
  return data;
}

// The text of the PDF that `vekpage -o PDF --duplex manual NAME` makes from a
// FIFO fed with `data`, named `name` on the command line or, for "-", given
// as the standard input. Both sides are printed, each pass on its own.
std::string PrintedFromFifo(const TempDir& dir, const std::string& name,
                            const std::string& data) {
  const ScopedEnv tmpdir("TMPDIR", dir.path());
  const std::string fifo = dir.File("input.fifo");
  const std::string pdf = dir.File("pipe.pdf");
  ProgramResult run;
  {
    FedFifo feeder(fifo, data);
    run =
        RunProgram({kVekpage, "-o", pdf, "--duplex", "manual", name == "-" ? name : fifo},
                   dir.path(), name == "-" ? fifo : "/dev/null");
  }
  EXPECT_EQ(run.code, 0) << run.err;
  return RunProgram({"/usr/bin/pdftotext", pdf, "-"}, dir.path()).out;
}

TEST_F(PdfOutputTest, APipeIsPrintedOnBothSides) {
  const std::string text = PrintedFromFifo(dir_, "input.fifo", MarkedLines("fifo", 2000));
  ExpectEveryLine(text, "fifo", 2000);
  EXPECT_THAT(text, HasSubstr("page 2: " + dir_.File("input.fifo") + " @ "));
}

TEST_F(PdfOutputTest, AProcessSubstitutionIsPrintedOnBothSides) {
  MakeFile("f.c", 2000);
  const std::string pdf = dir_.File("substituted.pdf");
  const ProgramResult run =
      RunProgram({"/bin/bash", "-c", "\"$1\" -o \"$2\" --duplex manual <(cat \"$3\")",
                  "bash", kVekpage, pdf, dir_.File("f.c")},
                 dir_.path());
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string text = RunProgram({"/usr/bin/pdftotext", pdf, "-"}, dir_.path()).out;
  ExpectEveryLine(text, "f.c", 2000);
  EXPECT_THAT(text, HasSubstr("page 2: /dev/fd/"));
}

TEST_F(PdfOutputTest, StandardInputIsPrintedAsStdin) {
  const std::string text = PrintedFromFifo(dir_, "-", MarkedLines("piped", 1200));
  ExpectEveryLine(text, "piped", 1200);
  EXPECT_THAT(text, HasSubstr("page 1: stdin @ "));
  EXPECT_THAT(text, HasSubstr("page 2: stdin @ "));
}

TEST_F(PdfOutputTest, CompanionFormInSmallLettersIsConvertedAHandPickedOneIsNot) {
  // The scratch file goes to this test's folder.
  const ScopedEnv tmpdir("TMPDIR", dir_.path());
  const ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);
  std::ofstream(dir_.File("Unit1.pas")) << "unit Unit1;\n";
  FormBuilder body;
  body.Object("TForm1", "Form1").Property("Caption").String("Hello").End().End();
  std::ofstream(dir_.File("Unit1.dfm"), std::ios::binary) << FormResource(body);

  const std::string pdf = dir_.File("unit.pdf");
  const ProgramResult unit =
      RunProgram({kVekpage, "-o", pdf, dir_.File("Unit1.pas")}, dir_.path());
  ASSERT_EQ(unit.code, 0) << unit.err;
  vekpage::test_support::ExpectSoundPdf(pdf);
  const std::string text = RunProgram({"/usr/bin/pdftotext", pdf, "-"}, dir_.path()).out;
  const auto unit_at = text.find("unit Unit1;");
  const auto form_at = text.find("object Form1: TForm1");
  ASSERT_NE(unit_at, std::string::npos) << text;
  ASSERT_NE(form_at, std::string::npos) << text;
  EXPECT_LT(unit_at, form_at);
  EXPECT_THAT(text, HasSubstr("Caption = 'Hello'"));
  EXPECT_THAT(text, HasSubstr(dir_.File("Unit1.dfm")));

  // Named by hand in small letters, a binary form is converted all the same.
  const ProgramResult named =
      RunProgram({kVekpage, "-v", "-o", pdf, dir_.File("Unit1.dfm")}, dir_.path());
  ASSERT_EQ(named.code, 0) << named.err;
  vekpage::test_support::ExpectSoundPdf(pdf);
  const std::string named_text =
      RunProgram({"/usr/bin/pdftotext", pdf, "-"}, dir_.path()).out;
  EXPECT_THAT(named_text, Not(HasSubstr("TPF0")));
  EXPECT_THAT(named_text, HasSubstr("object Form1: TForm1"));
}

TEST_F(PdfOutputTest, ATextFormPrintsAsStoredAndABrokenOneStopsTheRun) {
  WriteFile(dir_.File("Unit1.pas"), "unit Unit1;\n");
  WriteFile(dir_.File("Unit1.dfm"), "object Form1: TForm1\r\n  Caption = 'Text'\r\nend\r\n");
  const std::string pdf = dir_.File("unit.pdf");
  const ProgramResult text_run =
      RunProgram({kVekpage, "-v", "-o", pdf, dir_.File("Unit1.pas")}, dir_.path());
  ASSERT_EQ(text_run.code, 0) << text_run.err;
  EXPECT_THAT(text_run.out,
              HasSubstr(dir_.File("Unit1.dfm") + ": a text form, printed as stored"));
  vekpage::test_support::ExpectSoundPdf(pdf);
  const std::string text = RunProgram({"/usr/bin/pdftotext", pdf, "-"}, dir_.path()).out;
  const auto unit_at = text.find("unit Unit1;");
  const auto form_at = text.find("Caption = 'Text'");
  ASSERT_NE(unit_at, std::string::npos) << text;
  ASSERT_NE(form_at, std::string::npos) << text;
  EXPECT_LT(unit_at, form_at);

  // A form that is neither, in a folder run: nothing is written, the old
  // output stays, and the message names the file.
  const std::string project = dir_.File("project");
  ASSERT_EQ(::mkdir(project.c_str(), 0700), 0);
  for (int i = 0; i < 50; ++i) {
    WriteFile(project + "/good" + std::to_string(i) + ".c", "int x;\n");
  }
  WriteFile(project + "/Unit2.pas", "unit Unit2;\n");
  WriteFile(project + "/Unit2.DFM", "neither\n");
  WriteFile(pdf, "old");
  const ProgramResult broken = RunProgram({kVekpage, "-o", pdf, project}, dir_.path());
  EXPECT_EQ(broken.code, 1);
  EXPECT_EQ(broken.err, "vekpage: " + project + "/Unit2.DFM: Invalid stream format\n");
  EXPECT_EQ(ReadFile(pdf), "old");
}

// A Ctrl-Z ends a file's listing, and the run says what it left out when
// more than line ends follow it; --ctrl-z=show prints it as its symbol, from
// a font that has it, and reads on.
TEST_F(PdfOutputTest, ACtrlZEndsTheListingOrShows) {
  const std::string z(1, '\x1a');
  WriteFile(dir_.File("z.c"), "line 1\nline 2 " + z + " and more\nline 3\n");
  WriteFile(dir_.File("dos.c"), "dos\r\n" + z);
  WriteFile(dir_.File("long.c"), "a\r\n" + z + std::string(1233, 'x') + "\n");
  // Text that no temporary folder's name holds.
  WriteFile(dir_.File("one.c"), "a" + z + "~");
  const std::string pdf = dir_.File("out.pdf");
  const struct {
    std::vector<std::string> args;
    std::string err;
    std::vector<std::string> shown;
    std::vector<std::string> not_shown;
  } cases[] = {
      {{"z.c"},
       "vekpage: " + dir_.File("z.c") +
           ": line 2: a Ctrl-Z ends the listing; the 17 bytes after it are not printed\n",
       {"line 1", "line 2"},
       {"and more", "line 3"}},
      {{"dos.c"}, "", {"dos"}, {}},
      {{"long.c", "one.c"},
       "vekpage: " + dir_.File("long.c") +
           ": line 2: a Ctrl-Z ends the listing; the 1,234 bytes after it are not printed\n"
           "vekpage: " + dir_.File("one.c") +
           ": line 1: a Ctrl-Z ends the listing; the 1 byte after it is not printed\n",
       {"a"},
       {"xxxxxxxx", "~"}},
      // Said once, though the file prints in two passes.
      {{"--duplex", "manual", "z.c"},
       "vekpage: " + dir_.File("z.c") +
           ": line 2: a Ctrl-Z ends the listing; the 17 bytes after it are not printed\n",
       {"line 2"},
       {"line 3"}},
      {{"--ctrl-z=show", "z.c", "one.c"},
       "",
       {"line 2 \u241A and more", "line 3", "a\u241A~"},
       {}},
      {{"--ctrl-z", "show", "--highlight", "-n", "dos.c"}, "", {"dos", "\u241A"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{kVekpage, "-o", pdf};
    for (const std::string& arg : c.args)
      args.push_back(arg.ends_with(".c") ? dir_.File(arg) : arg);
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ProgramResult run = RunProgram(args, dir_.path());
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, c.err);
    vekpage::test_support::ExpectSoundPdf(pdf);
    const std::string text = RunProgram({"/usr/bin/pdftotext", pdf, "-"}, dir_.path()).out;
    for (const std::string& want : c.shown) EXPECT_THAT(text, HasSubstr(want));
    for (const std::string& left_out : c.not_shown)
      EXPECT_THAT(text, Not(HasSubstr(left_out)));
  }
  // The symbol is drawn from a font that has it: one more than the listing
  // font is embedded.
  ASSERT_EQ(RunProgram({kVekpage, "--ctrl-z=show", "-o", pdf, dir_.File("one.c")},
                       dir_.path())
                .code,
            0);
  const std::string fonts = vekpage::test_support::PdfFonts(pdf);
  EXPECT_THAT(fonts, HasSubstr("LiberationMono"));
  EXPECT_THAT(fonts, ::testing::ContainsRegex("(NotoSansSymbols2|Symbola|DejaVu)"));
}

TEST_F(PdfOutputTest, ARunThatPrintsNothingFailsAndLeavesTheOutput) {
  WriteFile(dir_.File("short.c"), "int x;\n");
  const std::string pdf = dir_.File("out.pdf");
  WriteFile(pdf, "old");
  const ProgramResult run =
      RunProgram({kVekpage, "--pages", "40-", "-o", pdf, dir_.File("short.c")}, dir_.path());
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err,
            "vekpage: pages 40- (widened to whole sheets: 39-)\n"
            "vekpage: " + dir_.File("short.c") +
                ": 1 page, none of them in the page range 40- (widened to whole sheets: 39-)\n"
                "vekpage: nothing to print: no page of the files is in the page range 40- "
                "(widened to whole sheets: 39-)\n");
  EXPECT_EQ(ReadFile(pdf), "old");

  // One-sided the range is as typed; a range that prints prints.
  const ProgramResult off = RunProgram(
      {kVekpage, "--duplex", "off", "--pages", "2-", "-o", pdf, dir_.File("short.c")},
      dir_.path());
  EXPECT_EQ(off.code, 1);
  EXPECT_THAT(off.err, HasSubstr("no page of the files is in the page range 2-\n"));
  EXPECT_EQ(ReadFile(pdf), "old");
  const ProgramResult first =
      RunProgram({kVekpage, "--pages", "2", "-o", pdf, dir_.File("short.c")}, dir_.path());
  EXPECT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.err, "vekpage: pages 2 (widened to whole sheets: 1-2)\n");
  vekpage::test_support::ExpectSoundPdf(pdf);
}

TEST_F(PdfOutputTest, ExitCodesOfTheProgram) {
  MakeFile("a.c", 1);
  const ProgramResult version = RunProgram({kVekpage, "--version"}, dir_.path());
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "vekpage " VEKPAGE_VERSION "\n");

  const ProgramResult usage =
      RunProgram({kVekpage, "-o", "x.pdf", "-P", "lp", "a.c"}, dir_.path());
  EXPECT_EQ(usage.code, 2);
  EXPECT_THAT(usage.err, StartsWith("vekpage: -o and -P exclude each other"));
  // A run by hand without a terminal stops only once it has a second side to
  // ask for; the suite's CUPS tests run it against their own queue.
}

TEST_F(PdfOutputTest, ProgressOnARealTerminal) {
  MakeFile("a.c", 2000);
  MakeFile("b.c", 10);
  const ProgramResult shown = RunOnTerminal(
      {"-o", dir_.File("a.pdf"), dir_.File("a.c"), dir_.File("b.c")}, /*columns=*/200);
  EXPECT_EQ(shown.code, 0) << shown.out;
  EXPECT_THAT(shown.out,
              HasSubstr("\rboth sides (auto), file 1 of 2, page 1: " + dir_.File("a.c")));
  EXPECT_THAT(shown.out,
              HasSubstr("\rboth sides (auto), file 2 of 2, page 1: " + dir_.File("b.c")));
  EXPECT_EQ(shown.out.find('\n'), std::string::npos);
  // The last thing written blanks the line and returns to its start.
  ASSERT_FALSE(shown.out.empty());
  EXPECT_EQ(shown.out.back(), '\r');
  const std::size_t start = shown.out.rfind('\r', shown.out.size() - 2);
  ASSERT_NE(start, std::string::npos);
  const std::string blanks = shown.out.substr(start + 1, shown.out.size() - start - 2);
  EXPECT_FALSE(blanks.empty());
  EXPECT_EQ(blanks, std::string(blanks.size(), ' '));

  const ProgramResult quiet =
      RunOnTerminal({"-q", "-o", dir_.File("b.pdf"), dir_.File("a.c")}, 200);
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.out, "");
}

// A run ended by a signal where the file system has no unnamed files: the
// half-written PDF's temporary name goes with the process, and an existing
// output stays as it was.
TEST_F(PdfOutputTest, EndingSignalLeavesNoTemporaryFile) {
  const std::string input = MakeFile("big.c", 200000);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    TempDir out;
    const std::string pdf = out.Write("out.pdf", "old content");
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      if (null < 0) _exit(126);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      setenv("VEKPAGE_NO_UNNAMED_FILES", "1", 1);
      execl(kVekpage.c_str(), kVekpage.c_str(), "-o", pdf.c_str(), input.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The signal comes while the document is being written.
    bool writing = false;
    for (int i = 0; i < 30000 && !writing; ++i) {
      for (const std::string& name : out.Entries()) {
        if (name.rfind(".vekpage-", 0) == 0) writing = true;
      }
      if (!writing) usleep(1000);
    }
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(writing) << "no temporary file was seen";
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(out.Entries(), std::set<std::string>{"out.pdf"});
    EXPECT_EQ(ReadFile(pdf), "old content");
  }
}

TEST_F(PdfOutputTest, DashOutputWritesThePdfToStandardOutput) {
  MakeFile("a.c", 10);
  const ProgramResult run =
      RunProgram({kVekpage, "-v", "-o", "-", dir_.File("a.c")}, dir_.path());
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_THAT(run.out, StartsWith("%PDF-"));
  // The report goes to stderr, beside the PDF.
  EXPECT_THAT(run.err, HasSubstr(dir_.File("a.c") + ": 1 page"));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("-")));
  std::ofstream(dir_.File("piped.pdf"), std::ios::binary) << run.out;
  vekpage::test_support::ExpectSoundPdf(dir_.File("piped.pdf"));
  EXPECT_THAT(
      RunProgram({"/usr/bin/pdftotext", dir_.File("piped.pdf"), "-"}, dir_.path()).out,
      HasSubstr("a.c line 000010;"));

  // Through a pipe, as a shell runs it.
  const ProgramResult piped = RunProgram(
      {"/bin/bash", "-c", "set -o pipefail; \"$0\" -o - \"$1\" | /usr/bin/pdftotext - -",
       kVekpage, dir_.File("a.c")},
      dir_.path());
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_THAT(piped.out, HasSubstr("a.c line 000001;\n"));
}

TEST_F(PdfOutputTest, StandardInputThroughToStandardOutput) {
  const ProgramResult piped = RunProgram(
      {"/bin/bash", "-c",
       "set -o pipefail; printf 'int x;\\n' | \"$0\" -o - - | /usr/bin/pdftotext - -",
       kVekpage},
      dir_.path());
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_THAT(piped.out, StartsWith("page 1: stdin @ "));
  EXPECT_THAT(piped.out, HasSubstr("\nint x;\n"));
}

TEST_F(PdfOutputTest, DashOutputToATerminalIsRefused) {
  MakeFile("a.c", 1);
  const ProgramResult refused = RunOnTerminal({"-o", "-", dir_.File("a.c")}, 200);
  EXPECT_EQ(refused.code, 2);
  EXPECT_THAT(refused.out, HasSubstr("vekpage: a PDF is not for the terminal"));
  EXPECT_THAT(refused.out, Not(HasSubstr("%PDF")));
}

}  // namespace
}  // namespace vekpage
