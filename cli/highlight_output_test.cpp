// Highlighting through the program itself: its options, and real PDF files
// read back with pdffonts and pdftotext.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace vekpage {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::vekpage::test_support::ProgramResult;
using ::vekpage::test_support::RunProgram;
using ::vekpage::test_support::TempDir;

const std::string kVekpage = std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class HighlightOutputTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_.File(name);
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
    EXPECT_EQ(fonts.code, 0) << fonts.err;
    std::vector<std::string> names;
    const std::vector<std::string> lines = Lines(fonts.out);
    for (std::size_t i = 2; i < lines.size(); ++i) {
      std::string name = lines[i].substr(0, lines[i].find(' '));
      const std::size_t plus = name.find('+');
      if (plus != std::string::npos) name.erase(0, plus + 1);
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Text(const std::string& pdf) {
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
  EXPECT_FALSE(std::ifstream(dir_.File("a.pdf")).good());
}

TEST_F(HighlightOutputTest, ListLanguages) {
  const ProgramResult run = Run({"--list-languages"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> names = Lines(run.out);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  for (const char* name :
       {"c", "cpp", "pascal", "delphi", "python", "sh", "java", "javascript", "go"}) {
    EXPECT_THAT(names, Contains(name));
  }
  // Every listed name is accepted.
  const std::string file = Write("a.txt", "x\n");
  for (const std::string& name : {names.front(), names.back()}) {
    const ProgramResult named =
        Run({"-q", "--highlight=" + name, "-o", dir_.File("n.pdf"), file});
    EXPECT_EQ(named.code, 0) << name << ": " << named.err;
  }
}

// Bold and italic faces come into the PDF only with highlighting, and the
// text layer is the same with and without it.
TEST_F(HighlightOutputTest, FacesOnlyWhenHighlightingAndTheSameText) {
  std::string source;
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
  EXPECT_THAT(plain_fonts, Not(Contains("LiberationMono-Bold")));
  EXPECT_THAT(plain_fonts, Not(Contains("LiberationMono-Italic")));
  for (const std::string& pdf : {styled, colored}) {
    const std::vector<std::string> fonts = Fonts(pdf);
    EXPECT_THAT(fonts, Contains("LiberationMono"));
    EXPECT_THAT(fonts, Contains("LiberationMono-Bold"));
    EXPECT_THAT(fonts, Contains("LiberationMono-Italic"));
  }

  const std::string text = Text(plain);
  EXPECT_THAT(text, HasSubstr("char *s = \"a\\\"b\"; return 299; }"));
  EXPECT_EQ(Text(styled), text);
  EXPECT_EQ(Text(colored), text);
}

}  // namespace
}  // namespace vekpage
