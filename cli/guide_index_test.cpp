// Guide words and the index of a multi-language tree, read back from the
// program's PDF with pdftotext: each column's word against the functions'
// line ranges (which ctags is asked for too), every cell where the run
// without guide words has it, and a run with no ctags on PATH.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "symbols/tag_finder.h"
#include "test_support/files.h"
#include "test_support/pdf_json.h"
#include "test_support/pdf_tools.h"
#include "test_support/run_program.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::vekpage::test_support::PdfText;
using ::vekpage::test_support::PdfWordBoxes;
using ::vekpage::test_support::ProgramResult;
using ::vekpage::test_support::RunProgram;
using ::vekpage::test_support::ScopedEnv;
using ::vekpage::test_support::TempDir;
using ::vekpage::test_support::WriteFile;

const std::string kVekpage = std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage";

// A function of a generated file: its name and lines.
struct Function {
  std::string name;
  long long start = 0;
  long long end = 0;  // its closing line (Python: its last line of code)
};

// A generated source file of one language.
struct Source {
  std::string file;
  bool has_end = false;  // ctags gives where its functions end
  std::string outer;     // the class around every function, if any
  std::vector<std::string> lines;
  std::vector<Function> functions;
};

// A language's shape of a function: its first lines, a body line, its last
// lines; and the lines before the first and after the last function.
struct Shape {
  std::string file;
  bool has_end;
  std::string outer;
  std::vector<std::string> before;
  std::function<std::vector<std::string>(const std::string&)> open;
  std::string body;
  std::vector<std::string> close;  // empty: the function ends at its last body line
  std::vector<std::string> after;
};

Source Generate(const Shape& shape, const std::string& stem, int count) {
  Source source{shape.file, shape.has_end, shape.outer, shape.before, {}};
  for (int k = 0; k < count; ++k) {
    Function function;
    function.name = stem + "_" + std::to_string(k);
    function.start = static_cast<long long>(source.lines.size()) + 1;
    for (const std::string& line : shape.open(function.name))
      source.lines.push_back(line);
    // Bodies of different lengths, so that column tops fall everywhere.
    const int body = 5 + (k * 17) % 41;
    for (int i = 0; i < body; ++i) source.lines.push_back(shape.body);
    for (const std::string& line : shape.close) source.lines.push_back(line);
    function.end = static_cast<long long>(source.lines.size());
    source.functions.push_back(function);
    source.lines.push_back("");
  }
  for (const std::string& line : shape.after) source.lines.push_back(line);
  return source;
}

std::vector<Source> Tree() {
  using V = std::vector<std::string>;
  const std::vector<Shape> shapes = {
      {"c/main.c",
       true,
       "",
       {"#include <stdio.h>", ""},
       [](const std::string& n) { return V{"static int " + n + "(int x) {"}; },
       "  x = x * 3 + 1;",
       {"  return x;", "}"},
       {}},
      {"cpp/shape.cpp",
       true,
       "",
       {"#include <vector>", ""},
       [](const std::string& n) { return V{"int " + n + "(std::vector<int>& v) {"}; },
       "  v.push_back(1);",
       {"  return 0;", "}"},
       {}},
      {"py/tool.py",
       true,
       "",
       {"import os", ""},
       [](const std::string& n) { return V{"def " + n + "(x):"}; },
       "    x = x + 1",
       {},
       {}},
      {"go/server.go",
       true,
       "",
       {"package main", ""},
       [](const std::string& n) { return V{"func " + n + "(x int) int {"}; },
       "\tx = x*3 + 1",
       {"\treturn x", "}"},
       {}},
      {"rust/lib.rs",
       false,
       "",
       {"use std::io;", ""},
       [](const std::string& n) { return V{"fn " + n + "(x: i32) -> i32 {"}; },
       "    let y = x * 3;",
       {"    x", "}"},
       {}},
      {"java/Main.java",
       true,
       "Main",
       {"public class Main {"},
       [](const std::string& n) { return V{"  static int " + n + "(int x) {"}; },
       "    x = x * 3 + 1;",
       {"    return x;", "  }"},
       {"}"}},
      {"js/app.js",
       false,
       "",
       {"'use strict';", ""},
       [](const std::string& n) { return V{"function " + n + "(x) {"}; },
       "  x = x * 3 + 1;",
       {"  return x;", "}"},
       {}},
      {"sh/build.sh",
       false,
       "",
       {"#!/bin/sh", ""},
       [](const std::string& n) { return V{n + "() {"}; },
       "  echo step",
       {"}"},
       {}},
      {"pas/unit1.pas",
       false,
       "",
       {"program unit1;", "var x: integer;", ""},
       [](const std::string& n) {
         return V{"procedure " + n + ";", "begin"};
       },
       "  x := x + 1;",
       {"end;"},
       {"begin", "end."}},
  };
  std::vector<Source> tree;
  for (const Shape& shape : shapes) {
    std::string stem = shape.file.substr(0, shape.file.find('/'));
    tree.push_back(Generate(shape, stem, 14));
  }
  return tree;
}

// The name guide words should give for line `line` of `source`.
std::string Expected(const Source& source, long long line) {
  std::string name;
  for (const Function& f : source.functions) {
    if (f.start > line) break;
    if (!source.has_end || line <= f.end) name = f.name;
  }
  if (name.empty() && source.has_end && !source.outer.empty() &&
      line <= static_cast<long long>(source.lines.size()))
    name = source.outer;
  return name;
}

struct Word {
  std::string text;
  double x = 0;
  double y = 0;
  bool operator<(const Word& o) const {
    return std::tie(text, x, y) < std::tie(o.text, o.x, o.y);
  }
};

struct Page {
  double width = 0;
  double height = 0;
  std::vector<Word> words;
};

// pdftotext -bbox's words, page by page, positions rounded to 0.1 pt.
std::vector<Page> WordsOf(const std::string& pdf) {
  std::vector<Page> pages;
  std::istringstream in(PdfWordBoxes(pdf));
  const std::regex page_re(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re");
  const std::regex word_re(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
  std::string line;
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_search(line, m, page_re)) {
      pages.push_back(Page{std::stod(m[1]), std::stod(m[2]), {}});
    } else if (std::regex_search(line, m, word_re) && !pages.empty()) {
      pages.back().words.push_back(Word{m[3], std::round(std::stod(m[1]) * 10) / 10,
                                        std::round(std::stod(m[2]) * 10) / 10});
    }
  }
  return pages;
}

// `text`'s words, one blank between two.
std::string Words(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  std::string out;
  while (in >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

std::vector<std::string> PagesOfText(const std::string& text) {
  std::vector<std::string> pages;
  std::string page;
  for (const char c : text) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page += c;
    }
  }
  if (!page.empty()) pages.push_back(page);
  return pages;
}

class GuideIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = Tree();
    for (const Source& source : tree_) {
      std::filesystem::create_directories(
          std::filesystem::path(dir_.File("tree/" + source.file)).parent_path());
      std::string text;
      for (const std::string& line : source.lines) text += line + "\n";
      WriteFile(dir_.File("tree/" + source.file), text);
    }
  }

  ProgramResult Run(std::vector<std::string> options, const std::string& pdf) {
    std::vector<std::string> args = {
        kVekpage, "--no-config", "--all-files", "--duplex", "off", "-o", pdf};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir_.File("tree"));
    return RunProgram(args, dir_.path());
  }

  TempDir dir_;
  std::vector<Source> tree_;
};

TEST_F(GuideIndexTest, CtagsGivesTheRangesTheFilesWereMadeWith) {
  CtagsFinder finder;
  for (const Source& source : tree_) {
    std::map<std::string, std::pair<long long, long long>> found;
    for (const Definition& d : finder.Find(dir_.File("tree/" + source.file)).definitions)
      found[d.name] = {d.line, d.end};
    for (const Function& f : source.functions) {
      ASSERT_EQ(found.count(f.name), 1u) << source.file << " " << f.name;
      EXPECT_EQ(found[f.name].first, f.start) << source.file << " " << f.name;
      if (source.has_end) {
        EXPECT_EQ(found[f.name].second, f.end) << source.file << " " << f.name;
      }
    }
  }
}

TEST_F(GuideIndexTest, EachColumnTopNamesItsFunctionAndNoCellMoves) {
  const std::string plain_pdf = dir_.File("plain.pdf");
  const std::string guide_pdf = dir_.File("guide.pdf");
  const ProgramResult plain = Run({"-v"}, plain_pdf);
  ASSERT_EQ(plain.code, 0) << plain.err;
  const ProgramResult guided = Run({"--guide"}, guide_pdf);
  ASSERT_EQ(guided.code, 0) << guided.err;
  EXPECT_EQ(guided.err, "");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(plain.out, m, std::regex("(\\d+) lines per page")));
  const long long rows = std::stoll(m[1]) - 2;

  const std::vector<Page> plain_pages = WordsOf(plain_pdf);
  const std::vector<Page> guide_pages = WordsOf(guide_pdf);
  ASSERT_EQ(plain_pages.size(), guide_pages.size());
  // The pages in order: each file's, the files sorted by path.
  std::vector<const Source*> files;
  for (const Source& source : tree_) files.push_back(&source);
  std::sort(files.begin(), files.end(),
            [](const Source* a, const Source* b) { return a->file < b->file; });
  std::size_t page_index = 0;
  std::map<std::size_t, std::set<std::string>> guide_words;  // by page
  int named_columns = 0;
  for (const Source* source : files) {
    const long long lines = static_cast<long long>(source->lines.size());
    for (long long first = 1; first <= lines; first += 2 * rows, ++page_index) {
      ASSERT_LT(page_index, guide_pages.size());
      const Page& plain_page = plain_pages[page_index];
      const Page& guide_page = guide_pages[page_index];
      const std::set<Word> before(plain_page.words.begin(), plain_page.words.end());
      const std::set<Word> after(guide_page.words.begin(), guide_page.words.end());
      // Every word of the plain page is where it was.
      for (const Word& word : before)
        EXPECT_EQ(after.count(word), 1u)
            << source->file << " page " << page_index << ": " << word.text << " moved";
      std::map<int, std::string> found;  // column -> the word added for it
      const double header_y = plain_page.words.front().y;
      for (const Word& word : after) {
        if (before.count(word) > 0) continue;
        // Added only in the header row or the empty row under it.
        EXPECT_LT(word.y, header_y + 12) << word.text;
        const int column = word.x < guide_page.width / 2 ? 1 : 2;
        EXPECT_EQ(found.count(column), 0u) << word.text;
        found[column] = word.text;
        guide_words[page_index].insert(word.text);
      }
      for (int column = 1; column <= 2; ++column) {
        const long long top = first + (column - 1) * rows;
        const std::string expected = top <= lines ? Expected(*source, top) : "";
        EXPECT_EQ(found[column], expected)
            << source->file << " line " << top << " (page " << page_index << ")";
        if (!expected.empty()) ++named_columns;
      }
    }
  }
  EXPECT_EQ(page_index, guide_pages.size());
  EXPECT_GT(named_columns, 40);

  // As pdftotext -layout reads the pages: the run with guide words, less
  // them, is the run without, word for word on every row (its blanks between
  // columns follow the widest row it finds, so they are not compared; the
  // word boxes above are).
  const std::vector<std::string> plain_text = PagesOfText(PdfText(plain_pdf));
  const std::vector<std::string> guide_text = PagesOfText(PdfText(guide_pdf));
  ASSERT_EQ(plain_text.size(), guide_text.size());
  for (std::size_t p = 0; p < plain_text.size(); ++p) {
    std::istringstream a(plain_text[p]);
    std::istringstream b(guide_text[p]);
    std::string line_a;
    std::string line_b;
    for (int row = 0; std::getline(b, line_b); ++row) {
      std::getline(a, line_a);
      std::istringstream tokens(line_b);
      std::string token;
      std::string kept;
      while (tokens >> token) {
        if (row >= 2 || guide_words[p].count(token) == 0) kept += token + " ";
      }
      EXPECT_EQ(Words(kept), Words(line_a)) << "page " << p << " row " << row;
    }
  }
}

TEST_F(GuideIndexTest, TheIndexListsEveryFunctionAtItsPageAndLine) {
  const std::string pdf = dir_.File("index.pdf");
  // One column, so that pdftotext gives a row per line.
  const ProgramResult result = Run({"--index", "--toc", "-v", "-l", "1"}, pdf);
  ASSERT_EQ(result.code, 0) << result.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(result.out, m, std::regex("(\\d+) lines per page")));
  const long long per_page = std::stoll(m[1]) - 2;
  const std::string text = PdfText(pdf);
  const std::size_t index_at = text.find(": index @ ");
  ASSERT_NE(index_at, std::string::npos);
  const std::string index = text.substr(index_at);
  std::set<std::string> expected;
  std::set<std::string> names;
  for (const Source& source : tree_) {
    for (const Function& f : source.functions) {
      const std::string relative = source.file;
      expected.insert(f.name + " " + relative + " " +
                      std::to_string((f.start - 1) / per_page + 1) + ":" +
                      std::to_string(f.start));
      names.insert(f.name);
    }
  }
  std::set<std::string> found;
  std::vector<std::string> order;
  std::istringstream in(index);
  std::string line;
  const std::regex row_re(R"(^(\S+)\s+(\S+)\s+(\S+)\s+(\d+:\d+)\s*$)");
  while (std::getline(in, line)) {
    std::smatch r;
    if (!std::regex_match(line, r, row_re) || names.count(r[1]) == 0) continue;
    found.insert(std::string(r[1]) + " " + std::string(r[3]) + " " + std::string(r[4]));
    order.push_back(r[1]);
  }
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "sorted by name";
  EXPECT_NE(index.find("name"), std::string::npos);
  // The contents lists the index last, at the page where it starts.
  const std::vector<std::string> pages = PagesOfText(text);
  std::size_t index_page = 0;
  while (index_page < pages.size() &&
         pages[index_page].find(": index @ ") == std::string::npos)
    ++index_page;
  ASSERT_LT(index_page, pages.size());
  std::smatch row;
  ASSERT_TRUE(std::regex_search(pages[0], row,
                                std::regex(R"(\n\s*(\d+)\s+(\d+)\s+(\d+)\s+index\n)")))
      << pages[0];
  EXPECT_EQ(std::stoul(row[1]), index_page + 1);
}

TEST_F(GuideIndexTest, EachIndexRowLinksToThePageOfItsDefinition) {
  const std::string pdf = dir_.File("links.pdf");
  const ProgramResult result = Run({"--index", "-l", "1"}, pdf);
  ASSERT_EQ(result.code, 0) << result.err;
  const std::vector<Page> pages = WordsOf(pdf);
  std::set<std::string> names;
  for (const Source& source : tree_) {
    for (const Function& f : source.functions) names.insert(f.name);
  }
  int linked = 0;
  std::set<std::string> linked_names;
  for (const test_support::PdfLink& link : test_support::PdfLinks(pdf)) {
    ASSERT_GE(link.page, 1);
    ASSERT_LE(static_cast<std::size_t>(link.page), pages.size());
    const Page& page = pages[static_cast<std::size_t>(link.page) - 1];
    // The row the box covers, read from the page's words.
    const double top = page.height - link.rect[3];
    const double bottom = page.height - link.rect[1];
    std::vector<Word> row;
    for (const Word& word : page.words) {
      if (word.y >= top - 0.5 && word.y < bottom) row.push_back(word);
    }
    std::sort(row.begin(), row.end(),
              [](const Word& a, const Word& b) { return a.x < b.x; });
    ASSERT_EQ(row.size(), 4u) << "page " << link.page;
    if (names.count(row[0].text) == 0) continue;
    // Its target page is the file's page that the row names, and shows
    // the definition.
    ASSERT_GE(link.target, 1);
    const Page& target = pages[static_cast<std::size_t>(link.target) - 1];
    const std::string where = row[3].text;
    const std::string file_page = where.substr(0, where.find(':'));
    ASSERT_GE(target.words.size(), 3u);
    EXPECT_EQ(target.words[0].text + " " + target.words[1].text,
              "page " + file_page + ":")
        << row[0].text;
    // The header's path keeps its letters.
    const std::string file = row[2].text;
    EXPECT_NE(target.words[2].text.find("/tree/" + file), std::string::npos)
        << row[0].text;
    bool shown = false;
    for (const Word& word : target.words) {
      shown = shown || word.text == row[0].text + ";" ||
              word.text.find(row[0].text + "(") == 0;
    }
    EXPECT_TRUE(shown) << row[0].text << " on page " << link.target;
    ++linked;
    linked_names.insert(row[0].text);
  }
  EXPECT_EQ(linked_names, names);
  EXPECT_EQ(linked, static_cast<int>(names.size()));
}

TEST_F(GuideIndexTest, WithoutCtagsTheListingPrintsPlainWithOneWarning) {
  const std::string plain_pdf = dir_.File("plain.pdf");
  ASSERT_EQ(Run({}, plain_pdf).code, 0);
  // A PATH with no ctags, and one whose ctags fails on everything.
  const std::string failing = dir_.File("failing");
  std::filesystem::create_directories(failing);
  const std::string fake =
      WriteFile(failing + "/ctags", "#!/bin/sh\necho 'ctags: broken' >&2\nexit 1\n");
  ASSERT_EQ(::chmod(fake.c_str(), 0755), 0);
  const struct {
    std::string path;
    std::string warning;
  } cases[] = {
      {dir_.File("empty"),
       "vekpage: ctags not found: printing without guide words or index\n"},
      {failing + ":/usr/bin:/bin", ""},
  };
  for (const auto& c : cases) {
    const std::string pdf = dir_.File("without.pdf");
    ProgramResult result;
    {
      const ScopedEnv path("PATH", c.path);
      result = Run({"--guide", "--index"}, pdf);
    }
    EXPECT_EQ(result.code, 0) << result.err;
    if (!c.warning.empty()) {
      EXPECT_EQ(result.err, c.warning);
      EXPECT_EQ(PdfText(pdf), PdfText(plain_pdf));
    } else {
      // One warning for the run, however many files ctags failed on.
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      EXPECT_NE(result.err.find(": ctags failed (ctags: broken): printed without guide "
                                "words or index"),
                std::string::npos)
          << result.err;
    }
  }
}

// The processes whose ids a fake ctags wrote to `file`, one a line, that
// are still running (a zombie has ended).
std::vector<pid_t> StillRunning(const std::string& file) {
  std::vector<pid_t> running;
  if (!std::filesystem::exists(file)) return running;
  std::istringstream ids(test_support::ReadFile(file));
  for (pid_t pid = 0; ids >> pid;) {
    std::string stat;
    try {
      stat = test_support::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    } catch (const std::exception&) {
      continue;  // gone
    }
    const std::size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z')
      running.push_back(pid);
  }
  return running;
}

// A ctags that never answers, each run writing its process id to `pids`.
std::string HungCtagsFolder(const TempDir& dir, const std::string& pids) {
  const std::string folder = dir.File("hung");
  std::filesystem::create_directories(folder);
  const std::string fake = WriteFile(
      folder + "/ctags", "#!/bin/sh\necho $$ >> '" + pids + "'\nexec sleep 300\n");
  EXPECT_EQ(::chmod(fake.c_str(), 0755), 0);
  return folder;
}

TEST_F(GuideIndexTest, CtrlCLeavesNoCtagsBehind) {
  // Ctrl-C at a terminal signals the whole foreground group: the run and
  // its ctags workers, waiting for each other.
  const std::string pids = dir_.File("pids");
  const std::string path = HungCtagsFolder(dir_, pids) + ":/usr/bin:/bin";
  const std::string pdf = dir_.File("out.pdf");
  const std::string err = dir_.File("err");
  const std::string tree = dir_.File("tree");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || ::setenv("PATH", path.c_str(), 1) != 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execl(kVekpage.c_str(), kVekpage.c_str(), "--no-config", "--guide", "--index", "-o",
            pdf.c_str(), tree.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  ::setpgid(pid, pid);
  // Once ctags is at work (a few seconds at most).
  bool started = false;
  for (int i = 0; i < 20000 && !started; ++i) {
    started = !StillRunning(pids).empty();
    if (!started) ::usleep(1000);
  }
  EXPECT_TRUE(started) << test_support::ReadFile(err);
  ASSERT_EQ(::kill(-pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT)
      << status << ": " << test_support::ReadFile(err);
  // The workers' ctags end with it, soon.
  std::vector<pid_t> left = StillRunning(pids);
  for (int i = 0; i < 20000 && !left.empty(); ++i) {
    ::usleep(1000);
    left = StillRunning(pids);
  }
  EXPECT_EQ(left, std::vector<pid_t>{});
}

}  // namespace
}  // namespace vekpage
