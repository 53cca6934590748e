// Listings of tens of thousands of pages: the places of the PDF's objects go
// to a temporary file in $TMPDIR once there are many, and that file leaves
// nothing behind, whether the run succeeds, fails or is ended by Ctrl-C.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support/pdf_tools.h"
#include "test_support/run_program.h"
#include "test_support/scoped_env.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::RunCommand;
using test_support::RunProgram;
using test_support::ScopedEnv;
using test_support::ShellQuote;
using test_support::TempDir;
using ::testing::HasSubstr;

const std::string kVekpage = std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage";

// Lines enough for about 20,000 pages of layout 1: more objects than the
// writer keeps the places of in memory.
constexpr int kLines = 2000000;

std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + "\n";
  return text;
}

// The descriptors of the process `pid` open on a file in `folder`.
int OpenFilesIn(pid_t pid, const std::string& folder) {
  int count = 0;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(
           "/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code unread;
    const std::string target = std::filesystem::read_symlink(fd.path(), unread).string();
    if (!unread && target.rfind(folder + "/", 0) == 0) ++count;
  }
  return count;
}

class LongListingTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { input_ = work_.Write("lines.txt", NumberedLines(kLines)); }

  TempDir work_;     // the input, and vekpage's stdout and stderr
  TempDir scratch_;  // $TMPDIR
  TempDir out_;
  std::string input_;
};

TEST_P(LongListingTest, TheWholeListingComesOutAndNothingStaysBehind) {
  ScopedEnv tmpdir("TMPDIR", scratch_.path());
  ScopedEnv unnamed("VEKPAGE_NO_UNNAMED_FILES", GetParam());
  const std::string pdf = out_.File("out.pdf");
  const test_support::ProgramResult run =
      RunProgram({kVekpage, "-l", "1", "-o", pdf, input_}, work_.path());
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(scratch_.Entries().empty());
  EXPECT_EQ(out_.Entries(), std::set<std::string>{"out.pdf"});
  // qpdf reads the page tree (a full check of so many pages takes long: the
  // writer's own tests make it on a tree as deep), pdfinfo counts the pages.
  const test_support::CommandResult tree =
      test_support::RunShell("qpdf --show-npages " + ShellQuote(pdf) + " 2>&1");
  EXPECT_EQ(tree.status, 0) << tree.out;
  const int pages = std::stoi(tree.out);
  ASSERT_GT(pages, 16384);
  EXPECT_THAT(RunCommand("pdfinfo " + ShellQuote(pdf)),
              ::testing::ContainsRegex("\nPages: +" + std::to_string(pages) + "\n"));
  const std::string page = std::to_string(pages);
  EXPECT_THAT(
      RunCommand("pdftotext -f " + page + " -l " + page + " " + ShellQuote(pdf) + " -"),
      HasSubstr(std::to_string(kLines) + "\n"));
  EXPECT_THAT(RunCommand("pdftotext -f 1 -l 1 " + ShellQuote(pdf) + " -"),
              HasSubstr("\n1\n"));
}

TEST_P(LongListingTest, NoRoomForTheTemporaryFileFailsTheRunCleanly) {
  const std::string missing = scratch_.File("missing");
  ScopedEnv tmpdir("TMPDIR", missing);
  ScopedEnv unnamed("VEKPAGE_NO_UNNAMED_FILES", GetParam());
  const std::string pdf = out_.Write("out.pdf", "old content");
  const test_support::ProgramResult run =
      RunProgram({kVekpage, "-l", "1", "-o", pdf, input_}, work_.path());
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "vekpage: Cannot create a temporary file in " + missing +
                         ": No such file or directory\nvekpage: while printing " +
                         input_ + "\n");
  EXPECT_TRUE(scratch_.Entries().empty());
  EXPECT_EQ(out_.Entries(), std::set<std::string>{"out.pdf"});
  EXPECT_EQ(test_support::ReadFile(pdf), "old content");
}

TEST_P(LongListingTest, CtrlCLeavesNoTemporaryFile) {
  const std::string pdf = out_.File("out.pdf");
  // Long enough to be caught at work after its objects' places went to the
  // file.
  const std::string input = work_.Write("longer.txt", NumberedLines(3 * kLines));
  const std::string err = work_.File(".stderr");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::setenv("TMPDIR", scratch_.path().c_str(), 1);
    ::setenv("VEKPAGE_NO_UNNAMED_FILES", GetParam(), 1);
    ::execl(kVekpage.c_str(), kVekpage.c_str(), "-l", "1", "-o", pdf.c_str(),
            input.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // The signal comes once the places of the objects are in a file of
  // $TMPDIR.
  bool spilled = false;
  for (int i = 0; i < 60000 && !spilled; ++i) {
    spilled = OpenFilesIn(pid, scratch_.path()) > 0;
    if (!spilled) ::usleep(1000);
  }
  EXPECT_TRUE(spilled) << test_support::ReadFile(err);
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status << ": " << test_support::ReadFile(err);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(scratch_.Entries().empty());
  EXPECT_TRUE(out_.Entries().empty());
}

INSTANTIATE_TEST_SUITE_P(UnnamedOrNamed, LongListingTest, ::testing::Values("0", "1"));

}  // namespace
}  // namespace vekpage
