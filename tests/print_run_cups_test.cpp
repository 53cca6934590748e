// Whole print runs on the suite's CUPS queues: in a two-sided run by hand
// the first side has to come out of the printer while the second-side
// prompt is showing; the other sides modes send one job with their sides.

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/printers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "print/print_run.h"
#include "tests/cups_test_support.h"
#include "test_support/expect_throw.h"
#include "test_support/files.h"
#include "test_support/pdf_tools.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::testing::HasSubstr;
using vekpage::test_support::PdfPages;
using vekpage::test_support::PdfText;
using vekpage::test_support::ReadFile;
using vekpage::test_support::RunCommand;
using vekpage::test_support::ShellQuote;
using vekpage::test_support::TempDir;
using vekpage::test_support::WriteFile;

using namespace vekpage::test_support;  // NOLINT: the suite's servers and jobs

// Answers the second-side prompt after looking at what the printer has
// produced so far.
class PromptingObserver : public PrintObserver {
 public:
  explicit PromptingObserver(std::function<bool()> answer) : answer_(std::move(answer)) {}
  bool ConfirmSecondSide(const SecondSideRequest&) override {
    ++prompts_;
    return answer_();
  }
  int prompts() const { return prompts_; }

 private:
  std::function<bool()> answer_;
  int prompts_ = 0;
};

class PrintRunCupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ServerRunning(kMain))
        << "the suite's CUPS server is not running; run the tests through ctest";
    UseServer(kMain);
    tmpdir_.Set(spool_.path());
    // Three pages (about a hundred lines each in the portrait layout) and
    // one page.
    std::string text;
    for (int i = 1; i <= 250; ++i) text += "line " + std::to_string(i) + "\n";
    WriteFile(long_file_, text);
    WriteFile(short_file_, "short file\n");
    printer_ = MakeCupsPrinter("");  // the default queue
    printer_->SetTitle(title_);
  }
  // The name of the job of `side` of a run of the long file alone, or with
  // the short one after it: what the run's files are and which side it is.
  std::string JobOf(bool with_short, const std::string& side) const {
    const std::string name =
        with_short ? "2 files: " + title_ + "-long.c, \u2026" : title_ + "-long.c";
    return "vekpage: " + name + " (" + side + ")";
  }
  void TearDown() override {
    // The folder goes with the test; later tests need a TMPDIR that exists.
    tmpdir_.Restore();
    EXPECT_TRUE(spool_.Entries().empty());
  }

  TempDir spool_;
  TmpdirOverride tmpdir_;
  TempDir sources_;
  // Every run's own: the jobs are named after the files.
  const std::string title_ = [] {
    static int runs = 0;
    return "run-" + std::to_string(::getpid()) + "-" + std::to_string(++runs);
  }();
  const std::string long_file_ = sources_.File(title_ + "-long.c");
  const std::string short_file_ = sources_.File(title_ + "-short.c");
  std::unique_ptr<PrinterDevice> printer_;
};

TEST_F(PrintRunCupsTest, OkPrintsTheSecondSideAsASecondJob) {
  std::vector<std::string> at_prompt;
  PromptingObserver observer([&] {
    at_prompt = WaitForJobs(JobFileTitle(JobOf(true, "side 1 of 2")), 1);
    return true;
  });
  FileList files{long_file_, short_file_};
  EXPECT_EQ(PrintListings(files, 1, *printer_, observer), RunOutcome::kEnded);
  EXPECT_EQ(observer.prompts(), 1);
  // The odd pages of both files had printed when the prompt was answered:
  // pages 1 and 3 of the long file, page 1 of the short one.
  ASSERT_EQ(at_prompt.size(), 1u);
  EXPECT_EQ(PdfPages(at_prompt[0]), 3);
  EXPECT_THAT(PdfText(at_prompt[0], 1), HasSubstr("line 1\n"));
  EXPECT_THAT(PdfText(at_prompt[0], 2), HasSubstr("line 250"));
  EXPECT_THAT(PdfText(at_prompt[0], 3), HasSubstr("short file"));
  // The even pages: page 2 of the long file, the blank back of its second
  // sheet, and the blank back of the short file's sheet.
  // Each job says which side it holds.
  const std::vector<std::string> jobs =
      WaitForJobs(JobFileTitle(JobOf(true, "side 2 of 2")), 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(ArrivedJobs(JobFileTitle(JobOf(true, "side 1 of 2"))), at_prompt);
  EXPECT_EQ(PdfPages(jobs[0]), 3);
  EXPECT_THAT(PdfText(jobs[0], 1), HasSubstr("line 150"));
  EXPECT_THAT(PdfText(jobs[0], 2), ::testing::Not(HasSubstr("line")));
  EXPECT_THAT(PdfText(jobs[0], 3), ::testing::Not(HasSubstr("short file")));
  EXPECT_EQ(JobsOnServer(JobOf(true, "side 1 of 2")), 1);
  EXPECT_EQ(JobsOnServer(JobOf(true, "side 2 of 2")), 1);
}

TEST_F(PrintRunCupsTest, CancelPrintsOnlyTheFirstSide) {
  PromptingObserver observer([&] {
    WaitForJobs(JobFileTitle(JobOf(false, "side 1 of 2")), 1);
    return false;
  });
  FileList files{long_file_};
  EXPECT_EQ(PrintListings(files, 1, *printer_, observer), RunOutcome::kDiscarded);
  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(JobsOnServer(JobOf(false, "side 1 of 2")), 1);
  EXPECT_EQ(JobsOnServer(JobOf(false, "side 2 of 2")), 0);
  const std::vector<std::string> jobs =
      ArrivedJobs(JobFileTitle(JobOf(false, "side 1 of 2")));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfPages(jobs[0]), 2);
}

TEST_F(PrintRunCupsTest, FailureInTheSecondPassSendsNothingMore) {
  PromptingObserver observer([&] {
    WaitForJobs(JobFileTitle(JobOf(true, "side 1 of 2")), 1);
    std::filesystem::remove(short_file_);  // the second pass cannot open it
    return true;
  });
  FileList files{long_file_, short_file_};
  EXPECT_THROW(PrintListings(files, 1, *printer_, observer), std::exception);
  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(JobsOnServer(JobOf(true, "side 1 of 2")), 1);
  EXPECT_EQ(JobsOnServer(JobOf(true, "side 2 of 2")), 0);
  EXPECT_EQ(ArrivedJobs(JobFileTitle(JobOf(true, "side 1 of 2"))).size(), 1u);
}

// The options the test backend saw for the job whose document is `job_pdf`.
std::string JobOptions(const std::string& job_pdf) {
  return ReadFile(job_pdf.substr(0, job_pdf.size() - 4) + ".options");
}

struct SidesJobCase {
  const char* name;
  DuplexMode duplex;
  int layout;
  const char* sides;
  const char* side;  // as the job's name says it
  int pages;  // of the long file (3 pages in layout 1, 2 in layout 2), then the short one
};

class SidesJobTest : public PrintRunCupsTest,
                     public ::testing::WithParamInterface<SidesJobCase> {};

TEST_P(SidesJobTest, OneJobWithItsSides) {
  const SidesJobCase& c = GetParam();
  PromptingObserver observer([] {
    ADD_FAILURE() << "no prompt in a one-pass run";
    return false;
  });
  FileList files{long_file_, short_file_};
  RunOptions options;
  options.layout = c.layout;
  options.duplex = c.duplex;
  EXPECT_EQ(PrintListings(files, options, *printer_, observer), RunOutcome::kEnded);
  EXPECT_EQ(observer.prompts(), 0);
  const std::vector<std::string> jobs = WaitForJobs(JobFileTitle(JobOf(true, c.side)), 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(JobsOnServer(JobOf(true, c.side)), 1);
  EXPECT_THAT(JobOptions(jobs[0]), HasSubstr(std::string(" sides=") + c.sides + " "));
  EXPECT_EQ(PdfPages(jobs[0]), c.pages);
  EXPECT_THAT(PdfText(jobs[0], 1), HasSubstr("page 1: "));
  EXPECT_THAT(PdfText(jobs[0], 1), HasSubstr("long.c @ "));
  EXPECT_THAT(PdfText(jobs[0], 2), HasSubstr("page 2: "));
  EXPECT_THAT(PdfText(jobs[0], 2), HasSubstr("long.c @ "));
  EXPECT_THAT(PdfText(jobs[0], c.pages), HasSubstr("short file"));
}

INSTANTIATE_TEST_SUITE_P(Modes, SidesJobTest,
                         ::testing::Values(
                             // Three pages, the empty back of the third, the short file.
                             SidesJobCase{"auto_portrait", DuplexMode::kAuto, 1,
                                          "two-sided-long-edge", "both sides", 5},
                             // Two pages fill one sheet; the short file on the next.
                             SidesJobCase{"auto_landscape", DuplexMode::kAuto, 2,
                                          "two-sided-short-edge", "both sides", 3},
                             SidesJobCase{"off", DuplexMode::kOff, 1, "one-sided",
                                          "one side", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintRunCupsTest, OnePageFilesByHandMakeOneJobWithoutAPrompt) {
  PromptingObserver observer([] {
    ADD_FAILURE() << "nothing to ask for";
    return false;
  });
  const std::string other = sources_.File("other.c");
  WriteFile(other, "other file\n");
  FileList files{short_file_, other};
  EXPECT_EQ(PrintListings(files, 1, *printer_, observer), RunOutcome::kEnded);
  EXPECT_EQ(observer.prompts(), 0);
  // By hand, but with no second side: the job holds the one side there is.
  const std::string name = "vekpage: 2 files: " + title_ + "-short.c, \u2026 (one side)";
  const std::vector<std::string> jobs = WaitForJobs(JobFileTitle(name), 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(JobsOnServer(name), 1);
  EXPECT_EQ(PdfPages(jobs[0]), 2);  // no blank page after the last file
  EXPECT_THAT(JobOptions(jobs[0]), HasSubstr(" sides=one-sided "));
}

// Runs the command line `args` with stdin, stdout and stderr on /dev/null
// (no terminal for a prompt) and stderr kept in `err_file`; its exit code.
int RunProgram(const std::vector<std::string>& args, const std::string& err_file) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (null < 0 || err < 0) _exit(126);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(VEKPAGE_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The jobs a queue has taken, once none of them is pending (or after 30
// seconds): their ids, in order.
std::vector<int> QueueJobs(const std::string& queue) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    cups_job_t* jobs = nullptr;
    const int count =
        cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    std::vector<int> ids;
    int pending = 0;
    for (int i = 0; i < count; ++i) {
      ids.push_back(jobs[i].id);
      if (jobs[i].state < IPP_JSTATE_STOPPED) ++pending;
    }
    cupsFreeJobs(count, jobs);
    std::sort(ids.begin(), ids.end());
    if (pending == 0 || std::chrono::steady_clock::now() > deadline) return ids;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A queue of a test's own, like the suite's but with or without a duplex
// unit (the test PPD without its Duplex option), so that the jobs of the
// command line, all titled alike, can be counted.
class OwnQueueTest : public PrintRunCupsTest {
 protected:
  void AddQueue(bool duplex) {
    std::string ppd =
        ReadFile(std::string(VEKPAGE_SOURCE_DIR) + "/tests/cups/vekpage-test.ppd");
    if (!duplex) {
      const std::size_t begin = ppd.find("*OpenUI *Duplex");
      const std::string close = "*CloseUI: *Duplex\n";
      const std::size_t end = ppd.find(close);
      ASSERT_NE(begin, std::string::npos);
      ASSERT_NE(end, std::string::npos);
      ppd.erase(begin, end + close.size() - begin);
    }
    const std::string ppd_file = sources_.File("queue.ppd");
    WriteFile(ppd_file, ppd);
    RunCommand(std::string(VEKPAGE_LPADMIN) + " -p " + queue_ + " -E -v " +
               ShellQuote("vekpagetest:" + kOut) + " -P " + ShellQuote(ppd_file) +
               " 2>/dev/null");
    added_ = true;
  }
  void TearDown() override {
    if (added_)
      RunCommand(std::string(VEKPAGE_LPADMIN) + " -x " + queue_ + " 2>/dev/null");
    PrintRunCupsTest::TearDown();
  }
  // The document of job `id` of the command line.
  static std::string JobPdf(int id) { return JobPdfById(id); }

  const std::string queue_ =
      "own-" + std::to_string(::getpid()) + "-" +
      ::testing::UnitTest::GetInstance()->current_test_info()->name();
  bool added_ = false;
};

TEST_F(OwnQueueTest, CommandLineWithoutATerminalPrintsOnePageFilesByHand) {
  AddQueue(true);
  const std::string err = sources_.File("err");
  EXPECT_EQ(RunProgram({"-P", queue_, short_file_}, err), 0) << ReadFile(err);
  EXPECT_EQ(ReadFile(err), "");
  std::vector<int> jobs = QueueJobs(queue_);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfPages(JobPdf(jobs[0])), 1);
  EXPECT_THAT(JobOptions(JobPdf(jobs[0])), HasSubstr(" sides=one-sided "));
  // With a second side to ask for, it stops before anything is sent.
  EXPECT_EQ(RunProgram({"-P", queue_, short_file_, long_file_}, err), 2);
  EXPECT_THAT(ReadFile(err),
              ::testing::StartsWith("vekpage: the second-side prompt needs a terminal on "
                                    "stdin; give --yes to print both sides without "
                                    "asking\n"));
  EXPECT_EQ(QueueJobs(queue_).size(), 1u);
}

TEST_F(OwnQueueTest, CommandLineAutoIsOneTwoSidedJob) {
  AddQueue(true);
  const std::string err = sources_.File("err");
  EXPECT_EQ(RunProgram({"-P", queue_, "--duplex", "auto", "-l", "1", long_file_}, err), 0)
      << ReadFile(err);
  const std::vector<int> jobs = QueueJobs(queue_);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_THAT(JobOptions(JobPdf(jobs[0])), HasSubstr(" sides=two-sided-long-edge "));
  EXPECT_EQ(PdfPages(JobPdf(jobs[0])), 3);
  // Named after the file, as the program names its PDF.
  EXPECT_EQ(JobPdf(jobs[0]),
            kOut + "/" + JobFileTitle("vekpage: " + title_ + "-long.c (both sides)") +
                "-job" + std::to_string(jobs[0]) + ".pdf");
}

TEST_F(OwnQueueTest, QueueWithoutDuplexRefusesAutoAndSendsNothing) {
  AddQueue(false);
  auto printer = MakeCupsPrinter(queue_);
  printer->SetTitle(title_);
  PromptingObserver observer([] { return true; });
  FileList files{long_file_};
  RunOptions options;
  options.duplex = DuplexMode::kAuto;
  EXPECT_THROW_MSG(PrintListings(files, options, *printer, observer),
                   ETwoSidedUnsupported, queue_ + " cannot print two-sided");
  EXPECT_FALSE(printer->Printing());
  EXPECT_TRUE(QueueJobs(queue_).empty());
  // The command line adds its way out.
  const std::string err = sources_.File("err");
  EXPECT_EQ(RunProgram({"-P", queue_, "--duplex", "auto", long_file_}, err), 1);
  EXPECT_EQ(ReadFile(err),
            "vekpage: " + queue_ + " cannot print two-sided; use --duplex manual\n");
  EXPECT_TRUE(QueueJobs(queue_).empty());
  // One-sided it prints.
  options.duplex = DuplexMode::kOff;
  EXPECT_EQ(PrintListings(files, options, *printer, observer), RunOutcome::kEnded);
  const std::vector<int> jobs = QueueJobs(queue_);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_THAT(JobOptions(JobPdf(jobs[0])), HasSubstr(" sides=one-sided "));
}

TEST_F(OwnQueueTest, TwoSidedQueryNamesTheReason) {
  AddQueue(false);
  std::string reason;
  EXPECT_FALSE(CupsQueuePrintsTwoSided(queue_, &reason));
  EXPECT_EQ(reason, queue_ + " cannot print two-sided");
  reason.clear();
  EXPECT_TRUE(CupsQueuePrintsTwoSided(kQueue, &reason));
  EXPECT_TRUE(CupsQueuePrintsTwoSided(""));  // the default queue is the suite's own
  EXPECT_EQ(reason, "");
  EXPECT_FALSE(CupsQueuePrintsTwoSided("no-such-queue", &reason));
  EXPECT_EQ(reason, kPrinterNotValid);
}

}  // namespace
}  // namespace vekpage
