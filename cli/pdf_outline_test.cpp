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
using ::vekpage::test_support::PdfLink;
using ::vekpage::test_support::PdfLinks;
using ::vekpage::test_support::PdfOutline;
using ::vekpage::test_support::PdfPageLabels;
using ::vekpage::test_support::PdfWordBoxes;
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

// A word's box on the first page as pdftotext -bbox gives it: points from
// the page's top-left corner.
struct WordBox {
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

double Attribute(const std::string& tag, const std::string& name) {
  const std::size_t at = tag.find(name + "=\"");
  return at == std::string::npos ? -1 : std::stod(tag.substr(at + name.size() + 2));
}

// The box of the word `text` on page 1 of `pdf`, and the page's height.
WordBox FirstPageWord(const std::string& pdf, const std::string& text, double& height) {
  const std::string boxes = PdfWordBoxes(pdf);
  const std::size_t page = boxes.find("<page ");
  height = Attribute(boxes.substr(page, boxes.find('>', page) - page), "height");
  const std::size_t end = boxes.find("</page>", page);
  const std::size_t word = boxes.find("\">" + text + "</word>", page);
  if (word == std::string::npos || word > end) return WordBox{-1, -1, -1, -1};
  const std::size_t open = boxes.rfind("<word ", word);
  const std::string tag = boxes.substr(open, word - open + 1);
  return WordBox{Attribute(tag, "xMin"), Attribute(tag, "yMin"), Attribute(tag, "xMax"),
                 Attribute(tag, "yMax")};
}

// The outline's page of each entry by its title.
std::map<std::string, int> OutlinePages(const std::string& pdf) {
  std::map<std::string, int> pages;
  const std::string outline = PdfOutline(pdf);
  std::size_t start = 0;
  while (start < outline.size()) {
    const std::size_t end = outline.find('\n', start);
    const std::string line = outline.substr(start, end - start);
    const std::size_t title = line.find_first_not_of(' ');
    const std::size_t blank = line.rfind(' ');
    pages[line.substr(title, blank - title)] = std::stoi(line.substr(blank + 1));
    start = end + 1;
  }
  return pages;
}

TEST_F(PdfOutlineTest, ContentsRowsLinkToTheFirstPagesOfTheirFiles) {
  struct Case {
    std::string duplex;
    std::vector<int> targets;  // of main.c, socket.c, record.c, str.c
  };
  const std::vector<Case> cases = {
      {"off", {2, 3, 6, 7}},     // a page each; socket.c has three
      {"auto", {3, 5, 9, 11}},   // every file on sheets of its own, two pages each
      {"manual", {2, 3, 5, 6}},  // the fronts first: a sheet a page
  };
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"main.c", "main.c"},
      {"net/socket.c", "socket.c"},
      {"net/tls/record.c", "record.c"},
      {"util/str.c", "str.c"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duplex);
    const std::string pdf = Run({"-l", "1", "--duplex", c.duplex, "--toc"});
    const std::vector<PdfLink> links = PdfLinks(pdf);
    ASSERT_EQ(links.size(), rows.size());
    const std::map<std::string, int> outline = OutlinePages(pdf);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(rows[i].first);
      const PdfLink& link = links[i];
      EXPECT_EQ(link.page, 1);
      EXPECT_EQ(link.target, c.targets[i]);
      // Where the outline says the file begins.
      EXPECT_EQ(link.target, outline.at(rows[i].second));
      // The row's name lies in the link's box (PDF's y runs up).
      double height = 0;
      const WordBox word = FirstPageWord(pdf, rows[i].first, height);
      ASSERT_GE(word.x_min, 0);
      const double x = (word.x_min + word.x_max) / 2;
      const double y = height - (word.y_min + word.y_max) / 2;
      EXPECT_LE(link.rect[0], word.x_min);
      EXPECT_GE(link.rect[2], word.x_max);
      EXPECT_GT(x, link.rect[0]);
      EXPECT_LT(y, link.rect[3]);
      EXPECT_GT(y, link.rect[1]);
      // One line high: the row's neighbours are outside it.
      EXPECT_LT(link.rect[3] - link.rect[1], 2 * (word.y_max - word.y_min));
    }
  }
}

TEST_F(PdfOutlineTest, PageLabelsNameTheFileAndItsPage) {
  EXPECT_EQ(PdfPageLabels(Run({"-l", "1", "--duplex", "off", "--toc"})),
            "contents 1\nmain.c 1\nsocket.c 1\nsocket.c 2\nsocket.c 3\nrecord.c 1\n"
            "str.c 1\n");
  // Each file on sheets of its own: a back left empty goes by its file.
  EXPECT_EQ(PdfPageLabels(Run({"-l", "1", "--duplex", "auto"})),
            "main.c 1\nmain.c\nsocket.c 1\nsocket.c 2\nsocket.c 3\nsocket.c\nrecord.c 1\n"
            "record.c\nstr.c 1\n");
  // The fronts, then the backs.
  EXPECT_EQ(PdfPageLabels(Run({"-l", "1", "--duplex", "manual", "--toc"})),
            "contents 1\nmain.c 1\nsocket.c 1\nsocket.c 3\nrecord.c 1\nstr.c 1\n"
            "contents\nmain.c\nsocket.c 2\nsocket.c\nrecord.c\nstr.c\n");
}

TEST_F(PdfOutlineTest, ACompanionFormSitsUnderItsUnitsFolder) {
  namespace fs = std::filesystem;
  fs::create_directories(project_ + "/forms");
  WriteFile(project_ + "/forms/main.pas",
            "unit Main;\ninterface\nimplementation\nend.\n");
  WriteFile(project_ + "/forms/main.dfm", "object Form1: TForm1\nend\n");
  // The form prints after every file, as its unit's companion.
  const std::string pdf = Run({"-l", "1", "--duplex", "off"});
  EXPECT_EQ(PdfOutline(pdf),
            "proj/ 1\n"
            "  forms/ 1\n"
            "    main.pas 1\n"
            "    main.dfm 8\n"
            "  main.c 2\n"
            "  net/ 3\n"
            "    socket.c 3\n"
            "    tls/ 6\n"
            "      record.c 6\n"
            "  util/ 7\n"
            "    str.c 7\n");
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
