// The header names the commit that last changed the file, read back from the
// PDF with pdftotext: a short hash after the date, "+" for a file that
// differs from it, nothing with --no-revision or outside git.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project/git_fixture.h"
#include "test_support/pdf_tools.h"
#include "test_support/run_program.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using test_support::Git;
using test_support::PdfText;
using test_support::RunCommand;
using test_support::RunProgram;
using test_support::ShellQuote;
using test_support::TempDir;
using test_support::Write;

const std::string kVekpage = std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage";

// The first line of the first page of the PDF that vekpage makes of `file`
// with `options`.
std::string HeaderOf(const std::string& dir, const std::string& file,
                     const std::vector<std::string>& options = {},
                     const std::string& path_env = "") {
  const std::string pdf = dir + "/h.pdf";
  std::vector<std::string> args{kVekpage, "--no-config", "-o", pdf};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(file);
  if (!path_env.empty()) args.insert(args.begin(), {"/usr/bin/env", "PATH=" + path_env});
  const auto result = RunProgram(args, dir);
  EXPECT_EQ(result.code, 0) << result.err;
  const std::string text = PdfText(pdf, 1, false);
  return text.substr(0, text.find('\n'));
}

TEST(RevisionHeaderTest, TheDateIsFollowedByTheLastCommitAndAPlusWhenEdited) {
  TempDir dir;
  const std::string repo = dir.path() + "/repo";
  Write(repo + "/f.c", "int f;\n");
  Write(repo + "/g.c", "int g;\n");
  const std::string outside = HeaderOf(dir.path(), repo + "/f.c");
  EXPECT_THAT(outside, Not(HasSubstr("\u00b7"))) << outside;

  Git(repo, {"init", "-q"});
  Git(repo, {"add", "f.c", "g.c"});
  Git(repo, {"commit", "-q", "-m", "first"});
  Write(repo + "/g.c", "int g2;\n");
  Git(repo, {"commit", "-q", "-am", "second"});
  const std::string first =
      RunCommand("git -C " + ShellQuote(repo) + " rev-parse --short HEAD~1");
  const std::string hash = first.substr(0, first.find('\n'));
  ASSERT_FALSE(hash.empty());
  // f.c was last changed by the first commit, though HEAD is the second.
  EXPECT_THAT(HeaderOf(dir.path(), repo + "/f.c"), EndsWith(" \u00b7 " + hash));
  Write(repo + "/f.c", "int f; /* edited */\n");
  EXPECT_THAT(HeaderOf(dir.path(), repo + "/f.c"), EndsWith(" \u00b7 " + hash + "+"));
  const std::string without = HeaderOf(dir.path(), repo + "/f.c", {"--no-revision"});
  EXPECT_THAT(without, Not(HasSubstr("\u00b7"))) << without;
  EXPECT_THAT(without, HasSubstr("/repo/f.c @ "));
  // Without git the header names no commit, and the run does not fail.
  const std::string no_git = HeaderOf(dir.path(), repo + "/f.c", {}, dir.path() + "/nogit");
  EXPECT_THAT(no_git, Not(HasSubstr("\u00b7"))) << no_git;
}

}  // namespace
}  // namespace vekpage
