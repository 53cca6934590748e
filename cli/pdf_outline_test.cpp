// The program's PDF as a viewer finds its way in it: the outline (read back
// with qpdf --json), and the Title and Subject (read back with pdfinfo).
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/pdf_json.h"
#include "test_support/pdf_tools.h"
#include "test_support/run_program.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::ExpectSoundPdf;
using ::vekpage::test_support::PdfInfoField;
using ::vekpage::test_support::PdfOutline;
using ::vekpage::test_support::ProgramResult;
using ::vekpage::test_support::RunCommand;
using ::vekpage::test_support::RunProgram;
using ::vekpage::test_support::ShellQuote;
using ::vekpage::test_support::TempDir;
using ::vekpage::test_support::WriteFile;

const std::string kVekpage = std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage";

// A file of `lines` numbered lines.
std::string Lines(int lines) {
  std::string text;
  for (int i = 1; i <= lines; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

class PdfOutlineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    project_ = dir_.path() + "/proj";
    fs::create_directories(project_ + "/net/tls");
    fs::create_directories(project_ + "/util");
    // Lengths that put each file's first page somewhere of its own.
    WriteFile(project_ + "/main.c", Lines(5));
    WriteFile(project_ + "/net/socket.c", Lines(300));
    WriteFile(project_ + "/net/tls/record.c", Lines(5));
    WriteFile(project_ + "/util/str.c", Lines(5));
  }

  std::string Run(const std::vector<std::string>& options) {
    const std::string pdf = dir_.path() + "/out.pdf";
    std::vector<std::string> args{kVekpage};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-o", pdf, project_});
    const ProgramResult run = RunProgram(args, dir_.path());
    EXPECT_EQ(run.code, 0) << run.err;
    ExpectSoundPdf(pdf);
    return pdf;
  }

  TempDir dir_;
  std::string project_;
};

TEST_F(PdfOutlineTest, OneEntryPerFileNestedByFolderAtItsFirstPage) {
  // Layout 1 in reading order: the contents is page 1, main.c page 2,
  // socket.c pages 3 to 5.
  const std::string pdf = Run({"-l", "1", "--duplex", "off", "--toc"});
  ASSERT_EQ(std::stoi(PdfInfoField(pdf, "Pages")), 7);
  EXPECT_EQ(PdfOutline(pdf),
            "contents 1\n"
            "proj/ 2\n"
            "  main.c 2\n"
            "  net/ 3\n"
            "    socket.c 3\n"
            "    tls/ 6\n"
            "      record.c 6\n"
            "  util/ 7\n"
            "    str.c 7\n");
  EXPECT_EQ(PdfInfoField(pdf, "Title"), "proj");
  EXPECT_EQ(PdfInfoField(pdf, "Subject"),
            "vekpage -l 1 --duplex off --toc -o " + dir_.path() + "/out.pdf " + project_);
}

TEST_F(PdfOutlineTest, TwoPassOrderPointsAtTheFirstHalf) {
  // The first sides first: page 1 of every file, and socket.c's page 3,
  // make the first half (pages 1 to 5); the backs follow.
  const std::string pdf = Run({"-l", "1", "--duplex", "manual"});
  ASSERT_EQ(std::stoi(PdfInfoField(pdf, "Pages")), 10);
  EXPECT_EQ(PdfOutline(pdf),
            "proj/ 1\n"
            "  main.c 1\n"
            "  net/ 2\n"
            "    socket.c 2\n"
            "    tls/ 4\n"
            "      record.c 4\n"
            "  util/ 5\n"
            "    str.c 5\n");
}

TEST(PdfNamesTest, TitleIsTheFileOrTheNumberOfFilesWithTheFirst) {
  TempDir dir;
  WriteFile(dir.path() + "/a.c", "int a;\n");
  WriteFile(dir.path() + "/b it's.c", "int b;\n");
  const std::string pdf = dir.path() + "/out.pdf";
  struct Case {
    std::vector<std::string> files;
    std::string title;
    std::string subject;
  };
  const std::string a = dir.path() + "/a.c";
  const std::string b = dir.path() + "/b it's.c";
  const std::vector<Case> cases = {
      {{a}, "a.c", "vekpage -o " + pdf + " " + a},
      {{a, b},
       "2 files: a.c, \u2026",
       "vekpage -o " + pdf + " " + a + " '" + dir.path() + "/b it'\\''s.c'"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{kVekpage, "-o", pdf};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const ProgramResult run = RunProgram(args, dir.path());
    ASSERT_EQ(run.code, 0) << run.err;
    ExpectSoundPdf(pdf);
    EXPECT_EQ(PdfInfoField(pdf, "Title"), c.title);
    EXPECT_EQ(PdfInfoField(pdf, "Subject"), c.subject);
  }
}

}  // namespace
}  // namespace vekpage
