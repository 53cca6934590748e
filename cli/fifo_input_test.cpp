// A FIFO named on the command line whose writer comes only after vekpage
// has started, as with "vekpage -o out.pdf fifo & producer > fifo": the run
// waits for it, as cat does, and Ctrl-C still ends the wait.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "test_support/run_program.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using test_support::ReadFile;
using test_support::RunProgram;
using test_support::TempDir;
using ::testing::HasSubstr;

const std::string kVekpage = std::string(VEKPAGE_BINARY_DIR) + "/bin/vekpage";

// Starts vekpage with `args`, its output streams into files of `dir`.
pid_t StartVekpage(const TempDir& dir, const std::vector<std::string>& args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    const int out =
        ::open(dir.File(".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err =
        ::open(dir.File(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(kVekpage.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// The FIFO's writing end, opened once a reader has it open (a reader that
// waits in its open counts); -1 when none comes within 30 s or the process
// `reader` has ended.
int OpenOnceRead(const std::string& fifo, pid_t reader) {
  for (int tries = 0; tries < 30000; ++tries) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENXIO) return -1;
    int status = 0;
    if (::waitpid(reader, &status, WNOHANG) == reader) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

TEST(FifoInputTest, AFifoWithoutAWriterIsWaitedFor) {
  TempDir dir;
  const std::string fifo = dir.File("later.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string pdf = dir.File("out.pdf");
  const pid_t pid = StartVekpage(dir, {"-o", pdf, fifo});
  ASSERT_GT(pid, 0);
  const int writer = OpenOnceRead(fifo, pid);
  ASSERT_GE(writer, 0) << "vekpage did not wait for the writer: "
                       << ReadFile(dir.File(".stderr"));
  // Blocking from here on: the reader is there.
  ::fcntl(writer, F_SETFL, 0);
  const std::string data = "written after vekpage started\n";
  EXPECT_EQ(::write(writer, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(writer);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir.File(".stderr"));
  EXPECT_THAT(RunProgram({"/usr/bin/pdftotext", pdf, "-"}, dir.path()).out,
              HasSubstr("written after vekpage started"));
}

// A FIFO is never judged binary by a look at its head, which would lose the
// bytes looked at: its NULs print, and so does every line.
TEST(FifoInputTest, AFifoWithNulBytesIsPrintedWhole) {
  TempDir dir;
  const std::string fifo = dir.File("nul.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string pdf = dir.File("out.pdf");
  const pid_t pid = StartVekpage(dir, {"-o", pdf, fifo});
  ASSERT_GT(pid, 0);
  const int writer = OpenOnceRead(fifo, pid);
  ASSERT_GE(writer, 0) << ReadFile(dir.File(".stderr"));
  ::fcntl(writer, F_SETFL, 0);
  const std::string data("first\0line\nsecond line\n", 23);
  EXPECT_EQ(::write(writer, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(writer);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFile(dir.File(".stderr"));
  EXPECT_EQ(ReadFile(dir.File(".stderr")), "");
  const std::string text = RunProgram({"/usr/bin/pdftotext", pdf, "-"}, dir.path()).out;
  EXPECT_THAT(text, HasSubstr("first"));
  EXPECT_THAT(text, HasSubstr("second line"));
}

// Whether the process `pid` waits in the open of a FIFO for its other side.
bool WaitsForAWriter(pid_t pid) {
  std::string wchan = ReadFile("/proc/" + std::to_string(pid) + "/wchan");
  return wchan.find("wait_for_partner") != std::string::npos ||
         wchan.find("fifo_open") != std::string::npos;
}

TEST(FifoInputTest, CtrlCEndsTheWaitAndLeavesNoOutput) {
  TempDir dir;
  const std::string fifo = dir.File("never.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string pdf = dir.File("out.pdf");
  const pid_t pid = StartVekpage(dir, {"-o", pdf, fifo});
  ASSERT_GT(pid, 0);
  // The signal comes once the run waits (or after 2 s, where the kernel
  // does not say where a process waits).
  for (int i = 0; i < 2000 && !WaitsForAWriter(pid); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(::kill(pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status))
      << "status " << status << ": " << ReadFile(dir.File(".stderr"));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_EQ(dir.Entries(), (std::set<std::string>{".stderr", ".stdout", "never.fifo"}));
}

}  // namespace
}  // namespace vekpage
