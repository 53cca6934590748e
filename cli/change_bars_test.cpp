// Change bars from git, read back from the PDF itself: the filled shapes of
// every page's content stream (decompressed by qpdf) against the words'
// boxes that pdftotext finds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "project/git_fixture.h"
#include "test_support/pdf_tools.h"
#include "test_support/run_program.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::testing::HasSubstr;
using test_support::Git;
using test_support::PdfWordBoxes;
using test_support::RunCommand;
using test_support::RunProgram;
using test_support::ShellQuote;
using test_support::TempDir;
using test_support::Write;

const std::string kVekpage = std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage";

struct Box {
  double x0, y0, x1, y1;  // points, y downwards from the page's top
};

// The filled shapes of each page, by their corner count (4: a bar, 3: a
// wedge), in points from the page's top-left.
struct PageShapes {
  std::vector<Box> bars;
  std::vector<Box> wedges;
};

// Has qpdf rewrite the file with plain streams and a comment ahead of each page's contents, then
// reads each stream word by word. Numbers pile up on a stack until an operator takes them. Only
// cm, m, l and f have a meaning here, so a shape drawn with other path operators goes unseen.
std::vector<PageShapes> ShapesOf(const std::string& pdf) {
  const std::string qdf = pdf + ".qdf";
  RunCommand("qpdf --qdf --object-streams=disable " + ShellQuote(pdf) + " " +
             ShellQuote(qdf));
  const std::string text = test_support::ReadFile(qdf);
  std::vector<PageShapes> pages;
  std::size_t at = 0;
  const std::string kMarker = "%% Contents for page ";
  while ((at = text.find(kMarker, at)) != std::string::npos) {
    const std::size_t begin = text.find("stream\n", at);
    const std::size_t end = text.find("endstream", begin);
    // The 7 is the length of "stream\n", so reading starts at the first byte of the contents.
    std::istringstream ops(text.substr(begin + 7, end - begin - 7));
    // Moving past this page's stream makes the next search find the next page's marker.
    at = end;
    PageShapes page;
    double sx = 1, sy = 1;
    std::vector<std::pair<double, double>> points;
    std::vector<std::string> stack;
    std::string word;
    while (ops >> word) {
      // The operands are a b c d e f, so the sixth from the top is the x scale and the third the y
      // scale. The sign of y is turned because PDF counts upwards: with d = -0.1, a y of 500 is 50
      // points below the top. The offsets are ignored and a later cm replaces the scale, which
      // holds only while the page's origin is its top-left corner.
      if (word == "cm" && stack.size() >= 6) {
        sx = std::stod(stack[stack.size() - 6]);
        sy = -std::stod(stack[stack.size() - 3]);
      } else if ((word == "m" || word == "l") && stack.size() >= 2) {
        // A move starts a new shape and drops the points of a path that was never filled.
        if (word == "m") points.clear();
        points.emplace_back(std::stod(stack[stack.size() - 2]) * sx,
                            std::stod(stack[stack.size() - 1]) * sy);
      } else if (word == "f" && !points.empty()) {
        // Starts inside out, so the first point sets all four sides. Three points make a wedge,
        // and any other count is taken for a bar.
        Box box{1e9, 1e9, -1e9, -1e9};
        for (const auto& [x, y] : points) {
          box.x0 = std::min(box.x0, x);
          box.y0 = std::min(box.y0, y);
          box.x1 = std::max(box.x1, x);
          box.y1 = std::max(box.y1, y);
        }
        (points.size() == 3 ? page.wedges : page.bars).push_back(box);
        points.clear();
      }
      // A word that does not start like a number ends the operands before it, whether or not it
      // was handled above.
      if (word.empty() || !(std::isdigit(static_cast<unsigned char>(word[0])) ||
                            word[0] == '-' || word[0] == '.')) {
        stack.clear();
      } else {
        stack.push_back(word);
      }
    }
    // A page without shapes is added too, since MarksOf matches shapes and words by page index.
    pages.push_back(page);
  }
  return pages;
}

struct Word {
  std::string text;
  Box box;
};

// pdftotext -bbox's words, page by page.
std::vector<std::vector<Word>> WordsOf(const std::string& pdf) {
  const std::string html = PdfWordBoxes(pdf);
  std::vector<std::vector<Word>> pages;
  const std::regex item(
      "<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
      "yMax=\"([0-9.]+)\">([^<]*)</word>");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), item);
       it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    // A page element opens a new list, which the words after it join; an empty page thus keeps its
    // place in the count.
    if (m.str(0) == "<page ") {
      pages.emplace_back();
      continue;
    }
    pages.back().push_back(Word{m.str(5), Box{std::stod(m.str(1)), std::stod(m.str(2)),
                                              std::stod(m.str(3)), std::stod(m.str(4))}});
  }
  return pages;
}

// Whether `word` is a line's text in the column that `mark` stands left
// of: right of the mark and within a gutter's width of it, not a line's
// number.
bool InColumn(const Box& mark, const Word& word) {
  // The 0.01 allows for rounding where text starts right at the mark. The last test drops words
  // made of digits alone: a line number "12" is skipped, while "w0012" counts.
  return mark.x1 <= word.box.x0 + 0.01 && word.box.x0 - mark.x1 < 40 &&
         word.text.find_first_not_of("0123456789") != std::string::npos;
}

// A line's text whose middle is in the mark's height.
bool Beside(const Box& mark, const Word& word) {
  // Testing the middle, and not the whole box, keeps a neighbouring row out when its box slightly
  // overlaps the mark.
  const double middle = (word.box.y0 + word.box.y1) / 2;
  return InColumn(mark, word) && middle > mark.y0 && middle < mark.y1;
}

// What the marks of `pdf` stand beside: the words with a bar, and for each
// wedge the words of the line above it and below it.
struct Marked {
  std::set<std::string> barred;
  std::set<std::string> wedged;  // "ABOVE/BELOW"
};

// Pairs the two readings of the PDF page by page. A differing page count is reported with EXPECT,
// as ASSERT cannot be used in a function that returns a value, and the loop then stops at the
// shorter list.
Marked MarksOf(const std::string& pdf) {
  const std::vector<PageShapes> shapes = ShapesOf(pdf);
  const std::vector<std::vector<Word>> words = WordsOf(pdf);
  EXPECT_EQ(shapes.size(), words.size());
  Marked marked;
  for (std::size_t p = 0; p < shapes.size() && p < words.size(); ++p) {
    for (const Box& bar : shapes[p].bars) {
      int found = 0;
      for (const Word& word : words[p]) {
        if (Beside(bar, word)) {
          marked.barred.insert(word.text);
          ++found;
        }
      }
      // Counts words, which equals lines because the test files hold one word a line. Two added
      // lines in a row therefore need a bar each, not one tall bar.
      EXPECT_EQ(found, 1) << "a bar beside no line, or beside more than one";
    }
    for (const Box& wedge : shapes[p].wedges) {
      // The wedge is taken to point sideways, so its tip lies at half its height.
      const double tip = (wedge.y0 + wedge.y1) / 2;
      std::string above, below;
      double below_y = 1e9;
      for (const Word& word : words[p]) {
        const Box& box = word.box;
        if (!InColumn(wedge, word)) continue;
        // The tip is on the boundary between two rows: the text of the
        // row above ends at it, the row below is the nearest under it.
        const double height = box.y1 - box.y0;
        // With the tip at 100 and text 10 high, a word ending at 96 is the row above, as 4 is less
        // than 5; one ending at 94 is too far off.
        if (box.y1 <= tip + 0.5 && tip - box.y1 < height / 2) above = word.text;
        // With the same numbers a word may start from 99.5 up to just under 115. Two rows can fall
        // in that range, so the topmost one wins.
        if (box.y0 >= tip - 0.5 && box.y0 - tip < height * 1.5 && box.y0 < below_y) {
          below = word.text;
          below_y = box.y0;
        }
      }
      // A side without a line stays empty, so a wedge with no text above it gives "/BELOW".
      marked.wedged.insert(above + "/" + below);
    }
  }
  return marked;
}

// 1200 lines "wNNNN", committed, then: line 3 changed, two lines added after
// line 6, lines 9 to 11 deleted, and line 1000 changed.
void MakeEditedRepo(const std::string& dir) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 1200; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "w%04d", i);
    lines.push_back(name);
  }
  const auto joined = [](const std::vector<std::string>& all) {
    std::string text;
    for (const std::string& line : all) text += line + "\n";
    return text;
  };
  Write(dir + "/f.c", joined(lines));
  Git(dir, {"init", "-q"});
  Git(dir, {"add", "f.c"});
  Git(dir, {"commit", "-q", "-m", "first"});
  // The edits run from the end of the file upwards, so each index is still the original line
  // number less one. lines[999] is w1000, the erased 8 to 10 are w0009 to w0011, and inserting at
  // 6 puts the new lines right after w0006.
  lines[999] = "CHG1000";
  lines.erase(lines.begin() + 8, lines.begin() + 11);
  lines.insert(lines.begin() + 6, {"ADDa", "ADDb"});
  lines[2] = "CHG03";
  // Left uncommitted, so that the work tree differs from HEAD.
  Write(dir + "/f.c", joined(lines));
}

TEST(ChangeBarsTest, BarsBesideTheChangedLinesAndAWedgeAtTheDeletion) {
  TempDir dir;
  MakeEditedRepo(dir.path());
  const Marked expected{{"CHG03", "ADDa", "ADDb", "CHG1000"}, {"w0008/w0012"}};
  // Three layouts by four sets of options give twelve runs. The options may move columns and
  // pages, but the marks must stay with the same lines.
  for (const std::string layout : {"1", "2", "3"}) {
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"-n"},
          std::vector<std::string>{"--duplex", "manual"},
          std::vector<std::string>{"--highlight", "--duplex=manual"}}) {
      SCOPED_TRACE("layout " + layout + " " + (extra.empty() ? "" : extra.front()));
      const std::string pdf = dir.path() + "/c.pdf";
      std::vector<std::string> args{kVekpage, "--no-config", "--changes", "-l", layout,
                                    "-o", pdf};
      args.insert(args.end(), extra.begin(), extra.end());
      args.push_back(dir.path() + "/f.c");
      const auto result = RunProgram(args, dir.path());
      ASSERT_EQ(result.code, 0) << result.err;
      const Marked marked = MarksOf(pdf);
      EXPECT_EQ(marked.barred, expected.barred);
      EXPECT_EQ(marked.wedged, expected.wedged);
    }
  }
}

// Both runs print the same file to the same PDF, so the bar in the second comes from the revision
// alone.
TEST(ChangeBarsTest, AnOlderRevisionMarksEverythingSinceIt) {
  TempDir dir;
  Write(dir.path() + "/f.c", "one\ntwo\nthree\n");
  Git(dir.path(), {"init", "-q"});
  Git(dir.path(), {"add", "f.c"});
  Git(dir.path(), {"commit", "-q", "-m", "first"});
  Write(dir.path() + "/f.c", "one\nTWO\nthree\n");
  Git(dir.path(), {"commit", "-q", "-a", "-m", "second"});
  const std::string pdf = dir.path() + "/c.pdf";
  // Against HEAD nothing is marked; against the first commit the second line.
  auto result = RunProgram({kVekpage, "--no-config", "--changes", "-o", pdf,
                            dir.path() + "/f.c"}, dir.path());
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(MarksOf(pdf).barred, std::set<std::string>{});
  result = RunProgram({kVekpage, "--no-config", "--changes=HEAD~1", "-o", pdf,
                       dir.path() + "/f.c"}, dir.path());
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(MarksOf(pdf).barred, std::set<std::string>{"TWO"});
}

// The repository has real changes to mark, so it is the unknown revision alone that stops the run.
TEST(ChangeBarsTest, AnUnknownRevisionIsAUsageErrorBeforeAnythingPrints) {
  TempDir dir;
  MakeEditedRepo(dir.path());
  const std::string pdf = dir.path() + "/c.pdf";
  const auto result = RunProgram({kVekpage, "--no-config", "--changes=nosuch", "-o",
                                  pdf, dir.path() + "/f.c"}, dir.path());
  EXPECT_EQ(result.code, 2);
  EXPECT_THAT(result.err, ::testing::StartsWith(
                              "vekpage: --changes: unknown revision nosuch\n"));
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

// Two files are printed so that a message given for each file would show up twice. The first case
// needs a temporary directory that is not itself inside a git work tree.
TEST(ChangeBarsTest, WithoutGitTheFilesPrintWithoutBarsAndSaySoOnce) {
  TempDir dir;
  Write(dir.path() + "/a.c", "a\n");
  Write(dir.path() + "/b.c", "b\n");
  const std::string pdf = dir.path() + "/c.pdf";
  struct Case {
    std::string path_env;
    std::string message;
  };
  for (const Case& c : {Case{"", "not in a git work tree: printing without change bars"},
                        Case{dir.path() + "/nogit", "git not found: printing without change bars"}}) {
    std::vector<std::string> args{kVekpage, "--no-config", "--changes", "-o", pdf,
                                  dir.path() + "/a.c", dir.path() + "/b.c"};
    // The directory named in PATH is never created, so no git can be found there. The program
    // still starts, because its own path contains a slash and env does not search PATH for it.
    if (!c.path_env.empty()) args.insert(args.begin(), {"/usr/bin/env", "PATH=" + c.path_env});
    const auto result = RunProgram(args, dir.path());
    ASSERT_EQ(result.code, 0) << result.err;
    const std::size_t first = result.err.find(c.message);
    EXPECT_NE(first, std::string::npos) << result.err;
    // Searches on from just past the first hit; a second one would mean that the message was
    // repeated.
    EXPECT_EQ(result.err.find(c.message, first + 1), std::string::npos) << result.err;
    EXPECT_TRUE(MarksOf(pdf).barred.empty());
  }
}

// Feeds in the edited file, which gets bars when it is named by its path. Through the standard
// input it has no path to look up in git.
TEST(ChangeBarsTest, TheStandardInputPrintsWithoutBarsAndSaysSo) {
  TempDir dir;
  MakeEditedRepo(dir.path());
  const std::string pdf = dir.path() + "/c.pdf";
  const auto result = RunProgram({kVekpage, "--no-config", "--changes", "-o", pdf, "-"},
                                 dir.path(), dir.path() + "/f.c");
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_THAT(result.err,
              HasSubstr("stdin: no file git knows; printed without change bars\n"));
  EXPECT_TRUE(MarksOf(pdf).barred.empty());
}

// The files a PDF's pages name in their headers, in order, once each.
std::vector<std::string> HeaderFiles(const std::string& pdf) {
  const std::string text = test_support::PdfText(pdf, 0, false);
  std::vector<std::string> names;
  const std::regex header("page [0-9]+: [^\n]*/([^/ \n]+) @ ");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), header);
       it != std::sregex_iterator(); ++it) {
    // Compares with the last name only, which folds the pages of one file together: a.c, a.c,
    // new.c gives a.c, new.c. A file that came back after another would be listed again.
    if (names.empty() || names.back() != it->str(1)) names.push_back(it->str(1));
  }
  return names;
}

// Each file stands for one state: a.c is edited, b.c deleted, old.c renamed, same.c unchanged and
// untracked.c unknown to git. Only the edited and the renamed one are to be printed.
TEST(ChangedFilesTest, AFolderPrintsOnlyItsChangedFilesWithTheirBars) {
  TempDir dir;
  const std::string repo = dir.path() + "/repo";
  Write(repo + "/a.c", "a1\na2\na3\n");
  Write(repo + "/b.c", "b1\n");
  Write(repo + "/old.c", "o1\no2\n");
  Write(repo + "/same.c", "s1\n");
  Git(repo, {"init", "-q"});
  Git(repo, {"add", "."});
  Git(repo, {"commit", "-q", "-m", "first"});
  Write(repo + "/a.c", "a1\nAEDIT\na3\n");
  Git(repo, {"rm", "-q", "b.c"});
  Git(repo, {"mv", "old.c", "new.c"});
  Write(repo + "/untracked.c", "u1\n");
  const std::string pdf = dir.path() + "/c.pdf";
  auto result = RunProgram({kVekpage, "--no-config", "--changed", "-o", pdf, repo},
                           dir.path());
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(HeaderFiles(pdf), (std::vector<std::string>{"a.c", "new.c"}));
  // new.c is printed but has no bar, since its lines are the same as those committed under its old
  // name.
  EXPECT_EQ(MarksOf(pdf).barred, std::set<std::string>{"AEDIT"});

  // Against the commit itself after committing, nothing differs: the run
  // says so and fails as an empty page range does, with no PDF.
  Git(repo, {"commit", "-q", "-am", "second"});
  // Without this the PDF of the first run would still be there and the check below that none
  // exists would fail.
  std::filesystem::remove(pdf);
  result = RunProgram({kVekpage, "--no-config", "--changed=HEAD", "-o", pdf, repo},
                      dir.path());
  EXPECT_EQ(result.code, 1);
  // untracked.c is still in the folder but does not count as a difference: commit -a takes up only
  // files that git already tracks.
  EXPECT_EQ(result.err, "vekpage: nothing to print: no file differs from HEAD\n");
  EXPECT_FALSE(std::filesystem::exists(pdf));
  // Since the first commit: the edit and the rename, bars from that commit.
  result = RunProgram({kVekpage, "--no-config", "--changed=HEAD~1", "-o", pdf, repo},
                      dir.path());
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(HeaderFiles(pdf), (std::vector<std::string>{"a.c", "new.c"}));
  EXPECT_EQ(MarksOf(pdf).barred, std::set<std::string>{"AEDIT"});
}

// The folder plain lies beside the repository and not in it, so it belongs to no work tree as long
// as the temporary directory is outside one.
TEST(ChangedFilesTest, AnUnknownRevisionNoWorkTreeOrNoGitStopBeforeAnythingPrints) {
  TempDir dir;
  MakeEditedRepo(dir.path() + "/repo");
  Write(dir.path() + "/plain/p.c", "p\n");
  const std::string pdf = dir.path() + "/c.pdf";
  struct Case {
    std::vector<std::string> args;
    std::string path_env;
    std::string message;
  };
  // In the last case p.c comes first and has no work tree, which --changes alone lets pass. The
  // error has to come from the second input, whose repository has a single commit and so no
  // HEAD~1.
  const Case cases[] = {
      {{"--changed=nosuch", dir.path() + "/repo"}, "", "--changed: unknown revision nosuch"},
      {{"--changed", dir.path() + "/plain"}, "", "--changed: " + dir.path() + "/plain is not in a git work tree"},
      {{"--changed", dir.path() + "/repo"}, dir.path() + "/nogit", "--changed: git not found"},
      // --changes in the work tree of every input, not only the first's.
      {{"--changes=HEAD~1", dir.path() + "/plain/p.c", dir.path() + "/repo/f.c"}, "",
       "--changes: unknown revision HEAD~1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args{kVekpage, "--no-config", "-o", pdf};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Goes in front of the finished list, so that env becomes the command and the program with its
    // options its arguments.
    if (!c.path_env.empty()) args.insert(args.begin(), {"/usr/bin/env", "PATH=" + c.path_env});
    const auto result = RunProgram(args, dir.path());
    EXPECT_EQ(result.code, 2);
    EXPECT_THAT(result.err, ::testing::StartsWith("vekpage: " + c.message + "\n"));
    // All cases share one output path, so a PDF written by one of them would fail the later ones
    // as well.
    EXPECT_FALSE(std::filesystem::exists(pdf));
  }
}

}  // namespace
}  // namespace vekpage
