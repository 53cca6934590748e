// Highlighting through the program itself: its options, and real PDF files
// read back with pdffonts and pdftotext.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/run_program.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::vekpage::test_support::ProgramResult;
using ::vekpage::test_support::ReadFile;
using ::vekpage::test_support::RunProgram;
using ::vekpage::test_support::ScopedEnv;
using ::vekpage::test_support::TempDir;

const std::string kVekpage = std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage";

// A closing newline adds no empty last entry: "a\nb\n" gives two lines and "" gives none, while
// blank lines in the middle are kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// GoogleTest builds a new fixture for each test, so each has its own dir_ and names such as "a.c"
// or "out.pdf" can recur between tests. The usual path is Write for an input, Run for the program,
// then Fonts and Text to read the PDF back with outside tools.
class HighlightOutputTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_.File(name);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed to a program.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  ProgramResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> all{kVekpage};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, dir_.path());
  }

  // The font names that pdffonts lists for `pdf`, without their subset tags.
  std::vector<std::string> Fonts(const std::string& pdf) {
    const ProgramResult fonts = RunProgram({"/usr/bin/pdffonts", pdf}, dir_.path());
    // EXPECT, not ASSERT, because ASSERT returns from the function without a value and this one
    // returns a vector.
    EXPECT_EQ(fonts.code, 0) << fonts.err;
    std::vector<std::string> names;
    const std::vector<std::string> lines = Lines(fonts.out);
    // The first two lines of pdffonts are the column titles and a rule of dashes, so the fonts
    // start at index 2. Output with no fonts gives an empty list.
    for (std::size_t i = 2; i < lines.size(); ++i) {
      // The name ends at the first blank, and what stands up to a plus sign is cut:
      // "ABCDEF+LiberationMono-Bold  TrueType" becomes "LiberationMono-Bold".
      std::string name = lines[i].substr(0, lines[i].find(' '));
      const std::size_t plus = name.find('+');
      if (plus != std::string::npos) name.erase(0, plus + 1);
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Text(const std::string& pdf) {
    // The final "-" sends the text to standard output, where text.out has it, and -layout keeps
    // the arrangement of the page, so listings can be compared line by line.
    const ProgramResult text =
        RunProgram({"/usr/bin/pdftotext", "-layout", pdf, "-"}, dir_.path());
    EXPECT_EQ(text.code, 0) << text.err;
    return text.out;
  }

  TempDir dir_;
};

TEST_F(HighlightOutputTest, AnUnknownLanguageIsAUsageError) {
  const std::string file = Write("a.c", "int x;\n");
  const ProgramResult run = Run({"--highlight=nonsense", "-o", dir_.File("a.pdf"), file});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err,
            "vekpage: no highlighting language \"nonsense\" (vekpage --list-languages "
            "lists them)\n"
            "Usage: vekpage [OPTIONS] FILE...   (vekpage --help for more)\n");
  // The stream is good only if the file could be opened, so this checks that the refused run left
  // no PDF.
  EXPECT_FALSE(std::ifstream(dir_.File("a.pdf")).good());
}

// The columns of a line of --list-languages, parted by two blanks or more.
std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns;
  // Two blanks at least, so that the single blanks inside a cell, as in "*.c *.i", do not split
  // it.
  static const std::regex kParting("  +");
  // The -1 asks for the pieces between the matches rather than the matches themselves.
  std::sregex_token_iterator it(line.begin(), line.end(), kParting, -1);
  for (; it != std::sregex_token_iterator(); ++it) columns.push_back(*it);
  return columns;
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

TEST_F(HighlightOutputTest, ListLanguagesByHumanNameWithLexerNamesAndFiles) {
  const ProgramResult run = Run({"--list-languages"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = Lines(run.out);
  // An ASSERT, since lines[0] is read next and would be out of range on empty output.
  ASSERT_GT(lines.size(), 50u);
  EXPECT_EQ(Columns(lines[0]),
            (std::vector<std::string>{"LANGUAGE", "LEXER", "--highlight=LANG", "FILES"}));
  std::vector<std::string> human_names;
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::string>> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> columns = Columns(lines[i]);
    // Three columns are enough: a language without files has nothing in the fourth. The third must
    // be there, as columns[2] is read below.
    ASSERT_GE(columns.size(), 3u) << lines[i];
    human_names.push_back(Lower(columns[0]));
    rows[columns[0]] = columns;
    std::istringstream words(columns[2]);
    for (std::string name; words >> name;) names.push_back(name);
  }
  // The order is checked on lower-case names, so that capitals do not sort ahead of small letters.
  // Equal neighbours would pass here, which is why the set below also has to keep its full size.
  EXPECT_TRUE(std::is_sorted(human_names.begin(), human_names.end()));
  EXPECT_EQ(std::set<std::string>(human_names.begin(), human_names.end()).size(),
            human_names.size());
  // A name is in one language only.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
  for (const char* name :
       {"c", "cpp", "pascal", "delphi", "python", "sh", "java", "javascript", "go"}) {
    EXPECT_THAT(names, Contains(name));
  }
  EXPECT_EQ(rows["C"], (std::vector<std::string>{"C", "vekpage", "c", "*.c *.i"}));
  // rows[] makes an empty entry for a missing language, so the size has to be asserted before the
  // cells are indexed.
  ASSERT_EQ(rows["C++"].size(), 4u);
  EXPECT_EQ(rows["C++"][1], "vekpage");
  EXPECT_THAT(rows["C++"][3], HasSubstr("*.cpp"));
  ASSERT_EQ(rows["Lua"].size(), 4u);
  EXPECT_EQ(rows["Lua"][1], "source-highlight");
  EXPECT_EQ(rows["Lua"][2], "lua");
  // Every listed name is accepted.
  std::sort(names.begin(), names.end());
  const std::string file = Write("a.txt", "x\n");
  // After the sort these are the first and last names in byte order, with "cpp" as a third. Each
  // one costs a run of the program.
  for (const std::string& name : {names.front(), names.back(), std::string("cpp")}) {
    const ProgramResult named =
        Run({"-q", "--highlight=" + name, "-o", dir_.File("n.pdf"), file});
    EXPECT_EQ(named.code, 0) << name << ": " << named.err;
  }
}

// The first run of a fresh face cache looks the faces up through fontconfig
// and records them; the next takes them from the cache, which it leaves as it
// was, and writes the same PDF, to the byte but for its date and identifier.
TEST_F(HighlightOutputTest, TheFaceCacheGivesTheSamePdf) {
  const std::string file = Write("a.c", "int main(void) { /* hi */ return 'c'; }\n");
  struct Case {
    std::vector<std::string> options;
    int faces;  // recorded in the cache
  };
  // Plain text needs one face, highlighting three, and colour adds none to those.
  const Case cases[] = {
      {{"-q"}, 1}, {{"-q", "--highlight"}, 3}, {{"-q", "--highlight", "--color"}, 3}};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    // A folder of its own for each case, so that run 0 finds no cache and has to make it.
    const std::string cache_home = dir_.File("cache" + std::to_string(k++));
    const ScopedEnv env("XDG_CACHE_HOME", cache_home);
    const std::string cache = cache_home + "/vekpage/fonts";
    std::string pdfs[2];
    // Declared outside the loop because run 1 compares the cache file with its state after run 0.
    struct stat first {};
    for (int run = 0; run < 2; ++run) {
      pdfs[run] = dir_.File("run" + std::to_string(run) + ".pdf");
      std::vector<std::string> args = c.options;
      // One output name for both, as the PDF's Subject gives the command.
      const std::string out = dir_.File("out.pdf");
      args.insert(args.end(), {"-o", out, file});
      const ProgramResult result = Run(args);
      ASSERT_EQ(result.code, 0) << result.err;
      // Moving the PDF away keeps run 0's result from being overwritten when run 1 writes to the
      // same name.
      ASSERT_EQ(std::rename(out.c_str(), pdfs[run].c_str()), 0);
      struct stat st {};
      ASSERT_EQ(stat(cache.c_str(), &st), 0);
      if (run == 0) {
        first = st;
      } else {
        // A new file moved over the cache would show as another inode, a write in place as another
        // modification time.
        EXPECT_EQ(st.st_ino, first.st_ino);
        EXPECT_EQ(st.st_mtim.tv_nsec, first.st_mtim.tv_nsec);
      }
    }
    const std::string text = ReadFile(cache);
    int faces = 0;
    // The leading newline ties the match to the start of a line, and ++at steps past the match
    // just found so that the search moves on.
    for (std::size_t at = 0;
         (at = text.find("\nface\tCourier New\t", at)) != std::string::npos; ++at)
      ++faces;
    EXPECT_EQ(faces, c.faces);
    // The date, and the document's identifier made with it.
    const std::regex date("/CreationDate\\([^)]*\\)|/ID\\[<[0-9A-F]*><[0-9A-F]*>\\]");
    // `without` comes from run 0, which had no cache to read, and `with` from run 1, which had
    // one.
    const std::string without = std::regex_replace(ReadFile(pdfs[0]), date, "");
    const std::string with = std::regex_replace(ReadFile(pdfs[1]), date, "");
    // Two empty strings would also compare equal, so the PDF must have some size for the
    // comparison to mean anything.
    EXPECT_GT(without.size(), 1000u);
    // This form of std::mismatch stops at the end of the shorter string. If `with` only had extra
    // bytes at its end, differ would still equal without.size(), so the sizes are compared
    // separately below.
    const std::size_t differ =
        std::mismatch(without.begin(), without.end(), with.begin(), with.end()).first -
        without.begin();
    // On failure 300 bytes are shown from 200 before the difference: at 1000 that is 800 to 1099.
    // Below 200 the start is 0, as the unsigned subtraction would wrap.
    EXPECT_EQ(differ, without.size())
        << "differs at " << differ << ":\n"
        << without.substr(differ < 200 ? 0 : differ - 200, 300) << "\n----\n"
        << with.substr(differ < 200 ? 0 : differ - 200, 300);
    EXPECT_EQ(with.size(), without.size());
    // The cache lists the faces under Courier New, but the font that ends up in the PDF is
    // LiberationMono.
    EXPECT_THAT(Fonts(pdfs[1]), Contains("LiberationMono"));
  }
}

// Bold and italic faces come into the PDF only with highlighting, and the
// text layer is the same with and without it.
TEST_F(HighlightOutputTest, FacesOnlyWhenHighlightingAndTheSameText) {
  std::string source;
  // Each round adds five lines, 1500 in all, with a comment that crosses a line end, an escaped
  // quote inside a string and a leading tab.
  for (int i = 0; i < 300; ++i) {
    source += "#include <stdio.h>\n";
    source += "/* a comment\n   over two lines */\n";
    source +=
        "int main(void) { char *s = \"a\\\"b\"; return " + std::to_string(i) + "; }\n";
    source += "\tif (x) { y = 'c'; } // tail of the line that runs on past the column\n";
  }
  const std::string file = Write("a.c", source);
  const std::string plain = dir_.File("plain.pdf");
  const std::string styled = dir_.File("styled.pdf");
  const std::string colored = dir_.File("colored.pdf");
  ASSERT_EQ(Run({"-q", "-o", plain, file}).code, 0);
  ASSERT_EQ(Run({"-q", "--highlight", "-o", styled, file}).code, 0);
  ASSERT_EQ(Run({"-q", "--highlight", "--color", "-o", colored, file}).code, 0);

  const std::vector<std::string> plain_fonts = Fonts(plain);
  EXPECT_THAT(plain_fonts, Contains("LiberationMono"));
  // Contains compares whole names, so "LiberationMono" in the list does not count as its bold
  // face.
  EXPECT_THAT(plain_fonts, Not(Contains("LiberationMono-Bold")));
  EXPECT_THAT(plain_fonts, Not(Contains("LiberationMono-Italic")));
  for (const std::string& pdf : {styled, colored}) {
    const std::vector<std::string> fonts = Fonts(pdf);
    EXPECT_THAT(fonts, Contains("LiberationMono"));
    EXPECT_THAT(fonts, Contains("LiberationMono-Bold"));
    EXPECT_THAT(fonts, Contains("LiberationMono-Italic"));
  }

  const std::string text = Text(plain);
  // 299 is the number of the last round, so finding it shows that the listing was printed to its
  // end.
  EXPECT_THAT(text, HasSubstr("char *s = \"a\\\"b\"; return 299; }"));
  EXPECT_EQ(Text(styled), text);
  EXPECT_EQ(Text(colored), text);
}

// The standard input is read once, into a copy, and highlighted from that
// copy: a file called "stdin" in the folder of the run, with lines of the
// same lengths, must not lend it its comments.
TEST_F(HighlightOutputTest, TheStandardInputIsNotReadByItsName) {
  std::string code;
  std::string comments;
  // Both lines are 14 characters and a newline, so the two files are 75,000 bytes each and any
  // offset taken from one falls at the same place in the other.
  for (int i = 0; i < 5000; ++i) {
    code += "int abcdefghi;\n";
    comments += "/* abcdefgh */\n";
  }
  const std::string input = Write("input.c", code);
  Write("stdin", comments);
  const std::string pdf = dir_.File("out.pdf");
  const std::string folder = dir_.path();
  // The callback changes into the folder that holds the decoy, so that a relative "stdin" would
  // open it. It returns false if the change fails.
  const ProgramResult run = test_support::RunProgramWith(
      {kVekpage, "-q", "--highlight=c", "-o", pdf, "-"}, folder, input,
      [&folder] { return ::chdir(folder.c_str()) == 0; });
  ASSERT_EQ(run.code, 0) << run.err;
  const std::vector<std::string> fonts = Fonts(pdf);
  EXPECT_THAT(fonts, Contains("LiberationMono-Bold"));
  // The code has no comments, so an italic face could only have come from the decoy's lines.
  EXPECT_THAT(fonts, Not(Contains("LiberationMono-Italic")));
  EXPECT_THAT(Text(pdf), HasSubstr("int abcdefghi;"));
}

// A diff prints in its styles, known by its name, by its first line (git diff
// into the standard input) or by --highlight=diff, with or without
// highlighting; its text comes back from the PDF as it went in, as a plain
// listing's does.
TEST_F(HighlightOutputTest, ADiffPrintsStyledAndGivesItsTextBack) {
  // "--- the key" and "+++ the new key" look like file headings but lie inside the hunk. Its "-1,4
  // +1,4" counts them: four old lines are the two unchanged ones, "--- the key" and "-name text,",
  // and the new side likewise has four.
  const std::string diff =
      "diff --git a/db/init.sql b/db/init.sql\n"
      "index 3b18e51..a9c2f07 100644\n"
      "--- a/db/init.sql\n"
      "+++ b/db/init.sql\n"
      "@@ -1,4 +1,4 @@ create table\n"
      " create table t (\n"
      "--- the key\n"
      "+++ the new key\n"
      "-name text,\n"
      "+name text not null,\n"
      " );\n";
  const std::string as_text = Write("change.txt", diff);
  const std::string as_diff = Write("change.diff", diff);
  const std::string plain = dir_.File("plain.pdf");
  ASSERT_EQ(Run({"-q", "-o", plain, as_text}).code, 0);
  // Only a file that is no diff prints plain.
  const std::string not_diff = Write("notes.txt", "x\n" + diff);
  const std::string notes = dir_.File("notes.pdf");
  ASSERT_EQ(Run({"-q", "-o", notes, not_diff}).code, 0);
  EXPECT_THAT(Fonts(notes), Not(Contains("LiberationMono-Bold")));

  const std::string text = Text(plain);
  // Whole lines must match, so a lost leading blank or sign would fail here.
  for (const std::string& line : Lines(diff)) EXPECT_THAT(Lines(text), Contains(line));
  struct Case {
    std::vector<std::string> args;
    bool from_stdin;
  };
  const Case cases[] = {
      {{"-q", "-o", dir_.File("named.pdf"), as_diff}, false},
      {{"-q", "-o", dir_.File("stdin.pdf"), "-"}, true},
      {{"-q", "--highlight", "-o", dir_.File("auto.pdf"), "-"}, true},
      {{"-q", "--highlight=diff", "-o", dir_.File("forced.pdf"), as_text}, false},
      {{"-q", "--highlight=diff", "--color", "-o", dir_.File("color.pdf"), as_text},
       false},
  };
  for (const Case& c : cases) {
    // In each case the arguments end with the output path and then the input, so the last but one
    // is the PDF. A new case has to keep that order.
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    // The command is put together here because Run has no parameter for the standard input. A
    // piped case gets the diff without its file name, so only its first line or an option can tell
    // what it is.
    const ProgramResult run =
        RunProgram([&] {
          std::vector<std::string> all{kVekpage};
          all.insert(all.end(), c.args.begin(), c.args.end());
          return all;
        }(),
                   dir_.path(), c.from_stdin ? as_text : "/dev/null");
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string pdf = c.args[c.args.size() - 2];
    const std::vector<std::string> fonts = Fonts(pdf);
    EXPECT_THAT(fonts, Contains("LiberationMono-Bold"));
    EXPECT_THAT(fonts, Contains("LiberationMono-Italic"));
    // The same text but for the header's name.
    std::vector<std::string> lines = Lines(Text(pdf));
    std::vector<std::string> plain_lines = Lines(text);
    // Erasing the first element of an empty vector is undefined, so both must have a line.
    ASSERT_FALSE(lines.empty());
    ASSERT_FALSE(plain_lines.empty());
    // The page header names the input, which differs between the cases. Only the first line is
    // dropped, which is enough while the listing fits on one page.
    lines.erase(lines.begin());
    plain_lines.erase(plain_lines.begin());
    EXPECT_EQ(lines, plain_lines);
  }
}

// --color does not switch highlighting on by itself: the run ends with code 2 and writes no PDF.
TEST_F(HighlightOutputTest, ColourWithoutHighlightingIsAUsageError) {
  const std::string file = Write("a.c", "int x;\n");
  const ProgramResult run = Run({"--color", "-o", dir_.File("a.pdf"), file});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err,
            "vekpage: --color applies to highlighting (--highlight) only; a plain "
            "listing is black\n"
            "Usage: vekpage [OPTIONS] FILE...   (vekpage --help for more)\n");
  EXPECT_FALSE(std::ifstream(dir_.File("a.pdf")).good());
}

}  // namespace
}  // namespace vekpage
