// Whole print runs on the suite's CUPS queues: in a two-sided run by hand
// the first side has to come out of the printer while the second-side
// prompt is showing; the other sides modes send one job with their sides.

#include <cups/cups.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/device_test_support.h"
#include "device/printers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "print/print_run.h"
#include "tests/cups_test_support.h"

namespace vekpage {
namespace {

using ::testing::HasSubstr;
using vekpage::devtest::PdfPages;
using vekpage::devtest::PdfText;
using vekpage::devtest::ReadFile;
using vekpage::devtest::RunCommand;
using vekpage::devtest::ShellQuote;
using vekpage::devtest::TempDir;
using vekpage::devtest::WriteFile;

using namespace vekpage::cupstest;  // NOLINT: the suite's servers and jobs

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
    const char* tmpdir = std::getenv("TMPDIR");
    saved_tmpdir_ = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
    ::setenv("TMPDIR", spool_.path().c_str(), 1);
    // Three pages (about a hundred lines each in the portrait layout) and
    // one page.
    std::string text;
    for (int i = 1; i <= 250; ++i) text += "line " + std::to_string(i) + "\n";
    WriteFile(long_file_, text);
    WriteFile(short_file_, "short file\n");
    static int runs = 0;
    title_ = "run-" + std::to_string(::getpid()) + "-" + std::to_string(++runs);
    printer_ = MakeCupsPrinter("");  // the default queue
    printer_->SetTitle(title_);
  }
  void TearDown() override {
    // The folder goes with the test; later tests need a TMPDIR that exists.
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    EXPECT_TRUE(spool_.Entries().empty());
  }

  TempDir spool_;
  std::optional<std::string> saved_tmpdir_;
  TempDir sources_;
  const std::string long_file_ = sources_.File("long.c");
  const std::string short_file_ = sources_.File("short.c");
  std::string title_;
  std::unique_ptr<PrinterDevice> printer_;
};

TEST_F(PrintRunCupsTest, OkPrintsTheSecondSideAsASecondJob) {
  std::vector<std::string> at_prompt;
  PromptingObserver observer([&] {
    at_prompt = WaitForJobs(title_, 1);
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
  const std::vector<std::string> jobs = WaitForJobs(title_, 2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0], at_prompt[0]);
  EXPECT_EQ(PdfPages(jobs[1]), 3);
  EXPECT_THAT(PdfText(jobs[1], 1), HasSubstr("line 150"));
  EXPECT_THAT(PdfText(jobs[1], 2), ::testing::Not(HasSubstr("line")));
  EXPECT_THAT(PdfText(jobs[1], 3), ::testing::Not(HasSubstr("short file")));
  EXPECT_EQ(JobsOnServer(title_), 2);
}

TEST_F(PrintRunCupsTest, CancelPrintsOnlyTheFirstSide) {
  PromptingObserver observer([&] {
    WaitForJobs(title_, 1);
    return false;
  });
  FileList files{long_file_};
  EXPECT_EQ(PrintListings(files, 1, *printer_, observer), RunOutcome::kDiscarded);
  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(JobsOnServer(title_), 1);
  const std::vector<std::string> jobs = ArrivedJobs(title_);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfPages(jobs[0]), 2);
}

TEST_F(PrintRunCupsTest, FailureInTheSecondPassSendsNothingMore) {
  PromptingObserver observer([&] {
    WaitForJobs(title_, 1);
    std::filesystem::remove(short_file_);  // the second pass cannot open it
    return true;
  });
  FileList files{long_file_, short_file_};
  EXPECT_THROW(PrintListings(files, 1, *printer_, observer), std::exception);
  EXPECT_FALSE(printer_->Printing());
  EXPECT_EQ(JobsOnServer(title_), 1);
  EXPECT_EQ(ArrivedJobs(title_).size(), 1u);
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
  const std::vector<std::string> jobs = WaitForJobs(title_, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(JobsOnServer(title_), 1);
  EXPECT_THAT(JobOptions(jobs[0]), HasSubstr(std::string(" sides=") + c.sides + " "));
  EXPECT_EQ(PdfPages(jobs[0]), c.pages);
  EXPECT_THAT(PdfText(jobs[0], 1), HasSubstr("page 1: "));
  EXPECT_THAT(PdfText(jobs[0], 1), HasSubstr("long.c @ "));
  EXPECT_THAT(PdfText(jobs[0], 2), HasSubstr("page 2: "));
  EXPECT_THAT(PdfText(jobs[0], 2), HasSubstr("long.c @ "));
  EXPECT_THAT(PdfText(jobs[0], c.pages), HasSubstr("short file"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SidesJobTest,
    ::testing::Values(
        // Three pages, the empty back of the third, the short file.
        SidesJobCase{"auto_portrait", DuplexMode::kAuto, 1, "two-sided-long-edge", 5},
        // Two pages fill one sheet; the short file on the next.
        SidesJobCase{"auto_landscape", DuplexMode::kAuto, 2, "two-sided-short-edge", 3},
        SidesJobCase{"off", DuplexMode::kOff, 1, "one-sided", 4}),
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
  const std::vector<std::string> jobs = WaitForJobs(title_, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(JobsOnServer(title_), 1);
  EXPECT_EQ(PdfPages(jobs[0]), 2);  // no blank page after the last file
  EXPECT_THAT(JobOptions(jobs[0]), HasSubstr(" sides=one-sided "));
}

// A queue like the suite's own whose printer has no duplex unit: the test
// PPD without its Duplex option.
class SimplexQueueTest : public PrintRunCupsTest {
 protected:
  void SetUp() override {
    PrintRunCupsTest::SetUp();
    std::string ppd =
        ReadFile(std::string(VEKPAGE_SOURCE_DIR) + "/tests/cups/vekpage-test.ppd");
    const std::size_t begin = ppd.find("*OpenUI *Duplex");
    const std::string close = "*CloseUI: *Duplex\n";
    const std::size_t end = ppd.find(close);
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    ppd.erase(begin, end + close.size() - begin);
    const std::string ppd_file = sources_.File("simplex.ppd");
    WriteFile(ppd_file, ppd);
    RunCommand(std::string(VEKPAGE_LPADMIN) + " -p " + queue_ + " -E -v " +
               ShellQuote("vekpagetest:" + kOut) + " -P " + ShellQuote(ppd_file) +
               " 2>/dev/null");
  }
  void TearDown() override {
    RunCommand(std::string(VEKPAGE_LPADMIN) + " -x " + queue_ + " 2>/dev/null");
    PrintRunCupsTest::TearDown();
  }

  const std::string queue_ = "simplex-" + std::to_string(::getpid());
};

TEST_F(SimplexQueueTest, RefusesAutoAndSendsNothing) {
  auto printer = MakeCupsPrinter(queue_);
  printer->SetTitle(title_);
  PromptingObserver observer([] { return true; });
  FileList files{long_file_};
  RunOptions options;
  options.duplex = DuplexMode::kAuto;
  try {
    PrintListings(files, options, *printer, observer);
    ADD_FAILURE() << "no exception";
  } catch (const ETwoSidedUnsupported& e) {
    EXPECT_EQ(e.what(), queue_ + " cannot print two-sided");
  }
  EXPECT_FALSE(printer->Printing());
  EXPECT_EQ(JobsOnServer(title_), 0);
  // One-sided it prints.
  options.duplex = DuplexMode::kOff;
  EXPECT_EQ(PrintListings(files, options, *printer, observer), RunOutcome::kEnded);
  const std::vector<std::string> jobs = WaitForJobs(title_, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_THAT(JobOptions(jobs[0]), HasSubstr(" sides=one-sided "));
}

TEST_F(SimplexQueueTest, TwoSidedQueryNamesTheReason) {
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
