// A print server that fails: stopped (SIGSTOP), killed between the sides, a
// queue paused, and Ctrl-C at the second-side prompt. Each test has a server
// of its own (tests/cups/cups-server), since it stops or kills it.

#include <cups/cups.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "device/printers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/cups_test_support.h"
#include "test_support/expect_throw.h"
#include "test_support/files.h"
#include "test_support/pdf_tools.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using vekpage::test_support::ReadFile;
using vekpage::test_support::RunCommand;
using vekpage::test_support::ShellQuote;
using vekpage::test_support::TempDir;

using namespace vekpage::test_support;  // NOLINT: the suite's servers and jobs

const std::string kServerScript =
    std::string(VEKPAGE_SOURCE_DIR) + "/tests/cups/cups-server";
const std::string kVekpage = VEKPAGE_PROGRAM;

TEST(PrintServerTimeoutTest, DefaultIsFifteenSeconds) {
  EXPECT_EQ(PrintServerTimeout(), std::chrono::seconds(15));
}

class CupsFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_timeout_ = PrintServerTimeout();
    static int servers = 0;
    dir_ = kServers + "/fault-" + std::to_string(::getpid()) + "-" +
           std::to_string(++servers);
    RunCommand(ShellQuote(kServerScript) + " start " + ShellQuote(dir_) + " " + kQueue +
               " >/dev/null");
    UseServer(dir_);
    server_ = cupsServer();
    out_ = dir_ + "/out";
    pid_ = std::atoi(ReadFile(dir_ + "/cupsd.pid").c_str());
    ASSERT_GT(pid_, 0) << "no server in " << dir_;
    SetPrintServerTimeout(std::chrono::milliseconds(500));
    tmpdir_.Set(tmp_.path());
  }
  void TearDown() override {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
    SetPrintServerTimeout(saved_timeout_);
    tmpdir_.Restore();
    EXPECT_TRUE(tmp_.Entries().empty()) << "temporary files left behind";
    RunCommand(ShellQuote(kServerScript) + " stop " + ShellQuote(dir_));
    std::filesystem::remove_all(dir_);
  }

  // Kills the server and waits until it is gone.
  void KillServer() {
    ASSERT_GT(pid_, 0);
    ASSERT_EQ(::kill(pid_, SIGKILL), 0);
    for (int i = 0; i < 500 && ::kill(pid_, 0) == 0; ++i) {
      // A child of ours would stay a zombie until waited for.
      ::waitpid(pid_, nullptr, WNOHANG);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // A document whose first side (one page) has been sent and has arrived.
  std::unique_ptr<PrinterDevice> FirstSideSent(const std::string& title) {
    auto printer = MakeCupsPrinter(kQueue);
    printer->SetTitle(title);
    printer->BeginDoc();
    printer->TextOut(0, 0, "first side");
    printer->NewPage();
    printer->FlushPages();
    EXPECT_EQ(WaitForJobs(title, 1, out_).size(), 1u);
    printer->TextOut(0, 0, "second side");
    return printer;
  }

  std::string NoAnswer() const {
    return "The print server " + server_ + " does not answer";
  }

  std::string dir_;
  std::string server_;  // as libcups names it
  std::string out_;
  pid_t pid_ = -1;
  std::chrono::milliseconds saved_timeout_{};
  TempDir tmp_;
  TmpdirOverride tmpdir_;
};

TEST_F(CupsFaultTest, StoppedServerDoesNotAnswer) {
  ASSERT_GT(pid_, 0);
  ASSERT_EQ(::kill(pid_, SIGSTOP), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW_MSG(MakeCupsPrinter("")->PageWidth(), EPrinter, NoAnswer());
  EXPECT_THROW_MSG(MakeCupsPrinter(kQueue)->PageWidth(), EPrinter, NoAnswer());
  auto printer = MakeCupsPrinter(kQueue);
  EXPECT_THROW_MSG(printer->BeginDoc(), EPrinter, NoAnswer());
  EXPECT_FALSE(printer->Printing());
  EXPECT_TRUE(CupsQueueNames().empty());
  // Four lookups of half a second each, and a second that libcups waits
  // before it counts: far from libcups's own minute per request.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // Going on, the server answers again.
  ASSERT_EQ(::kill(pid_, SIGCONT), 0);
  EXPECT_GT(MakeCupsPrinter(kQueue)->PageWidth(), 0);
  EXPECT_EQ(CupsQueueNames(), std::vector<std::string>{kQueue});
}

TEST_F(CupsFaultTest, ServerStoppedBetweenTheSides) {
  auto printer = FirstSideSent("stopped");
  ASSERT_GT(pid_, 0);
  ASSERT_EQ(::kill(pid_, SIGSTOP), 0);
  EXPECT_THROW_MSG(
      printer->EndDoc(), EPrinter,
      std::string("Cannot send the second side to ") + kQueue + ": " + NoAnswer());
  EXPECT_FALSE(printer->Printing());
}

TEST_F(CupsFaultTest, ServerKilledBetweenTheSides) {
  auto printer = FirstSideSent("killed");
  KillServer();
  EXPECT_THROW_MSG(
      printer->EndDoc(), EPrinter,
      std::string("Cannot send the second side to ") + kQueue + ": Connection refused");
  EXPECT_FALSE(printer->Printing());
  EXPECT_EQ(ArrivedJobs("killed", out_).size(), 1u);
  EXPECT_THROW_MSG(MakeCupsPrinter(kQueue)->PageWidth(), EPrinter,
                   "Cannot reach the print server " + server_ + ": Connection refused");
}

TEST_F(CupsFaultTest, FirstSideThatCannotBeSentNamesItself) {
  auto printer = MakeCupsPrinter(kQueue);
  printer->BeginDoc();
  printer->NewPage();
  KillServer();
  EXPECT_THROW_MSG(
      printer->FlushPages(), EPrinter,
      std::string("Cannot send the first side to ") + kQueue + ": Connection refused");
  printer->Abort();
  EXPECT_FALSE(printer->Printing());
}

TEST_F(CupsFaultTest, PausedQueueWarnsAndItsJobsWait) {
  RunCommand(std::string(VEKPAGE_CUPSDISABLE) + " " + kQueue);
  std::vector<std::string> warnings;
  auto printer = MakeCupsPrinter(kQueue);
  printer->SetWarningHandler(
      [&warnings](const std::string& message) { warnings.push_back(message); });
  printer->SetTitle("paused");
  printer->BeginDoc();
  printer->TextOut(0, 0, "first side");
  printer->NewPage();
  printer->FlushPages();
  printer->TextOut(0, 0, "second side");
  printer->EndDoc();
  EXPECT_EQ(warnings, std::vector<std::string>{std::string("The queue ") + kQueue +
                                               " is paused: the job waits until the "
                                               "queue is resumed"});
  cups_job_t* jobs = nullptr;
  const int waiting =
      cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ACTIVE);
  cupsFreeJobs(waiting, jobs);
  EXPECT_EQ(waiting, 2);
  EXPECT_TRUE(ArrivedJobs("paused", out_).empty());
  RunCommand(std::string(VEKPAGE_CUPSENABLE) + " " + kQueue);
  EXPECT_EQ(WaitForJobs("paused", 2, out_).size(), 2u);
}

// Ctrl-C typed at the second-side prompt: the process ends by SIGINT (exit
// status 130 in the shell), the first side printed and nothing more sent.
TEST_F(CupsFaultTest, CtrlCAtTheSecondSidePrompt) {
  // Pages enough for a second side.
  std::string text;
  for (int i = 1; i <= 400; ++i) text += "int line" + std::to_string(i) + ";\n";
  const std::string file = tmp_.Write("a.c", text);
  int terminal = -1;
  const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::execl(kVekpage.c_str(), kVekpage.c_str(), "-P", kQueue, file.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  std::string shown;
  char buffer[256];
  while (shown.find("Insert page(s) for second side") == std::string::npos) {
    const ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  ASSERT_THAT(shown, ::testing::HasSubstr("Insert page(s) for second side")) << shown;
  ASSERT_EQ(::write(terminal, "\x03", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(terminal);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << ", shown: " << shown;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  // The first side's job, named as such.
  EXPECT_EQ(WaitForJobs(JobFileTitle("vekpage: a.c (side 1 of 2)"), 1, out_).size(), 1u);
  EXPECT_EQ(JobsOnServer("vekpage: a.c (side 1 of 2)"), 1);
  EXPECT_EQ(JobsOnServer("vekpage: a.c (side 2 of 2)"), 0);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace vekpage
