// The printer on a real CUPS queue of the suite's private server (see
// tests/cups/cups-server): jobs arrive as files in the server's out folder.

#include <cups/cups.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/printer_slot.h"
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

using ::testing::HasSubstr;
using vekpage::test_support::PdfPages;
using vekpage::test_support::PdfText;
using vekpage::test_support::ReadFile;
using vekpage::test_support::RunCommand;
using vekpage::test_support::ShellQuote;
using vekpage::test_support::TempDir;

using namespace vekpage::test_support;  // NOLINT: the suite's servers and jobs

// Files this process holds open in `folder`; a spool file with no name
// still shows there as "(deleted)".
int OpenFilesIn(const std::string& folder) {
  // Each entry of /proc/self/fd is a link to what that descriptor has open. The directory
  // iterator's own descriptor is listed too, but it leads to /proc and so is not counted.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // With an error_code, a link that cannot be read is passed over instead of throwing.
    const auto target = std::filesystem::read_symlink(entry.path(), error).string();
    // The added slash keeps a neighbour such as /tmp/ab from counting for /tmp/a. Only the start
    // is compared, so a target ending in " (deleted)" still matches.
    if (!error && target.rfind(folder + "/", 0) == 0) ++count;
  }
  return count;
}

// The server keeps its jobs and the out folder its files after a run, so the process id keeps an
// earlier run's jobs from being counted. Tests within one process must each pass a different
// `what`.
std::string UniqueName(const std::string& what) {
  return what + "-" + std::to_string(::getpid());
}

// A queue of its own for a test that changes it, writing to the same folder.
void AddQueue(const std::string& name) {
  // lpadmin finds the server through the environment that UseServer set, so that has to come
  // first. -E must follow -p: there it enables the queue and lets it accept jobs, while before -p
  // it would ask for encryption.
  RunCommand(
      std::string(VEKPAGE_LPADMIN) + " -p " + name + " -E -v " +
      ShellQuote("vekpagetest:" + kOut) + " -P " +
      ShellQuote(std::string(VEKPAGE_SOURCE_DIR) + "/tests/cups/vekpage-test.ppd") +
      " 2>/dev/null");
}

// Nothing calls this on its own: a test that adds a queue has to remove it, or the queue stays on
// the server for the tests that follow.
void RemoveQueue(const std::string& name) {
  RunCommand(std::string(VEKPAGE_LPADMIN) + " -x " + name + " 2>/dev/null");
}

class CupsPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here skips the test's body, but TearDown still runs; Restore does nothing
    // when Set was never reached.
    ASSERT_TRUE(ServerRunning(kMain))
        << "the suite's CUPS server is not running; run the tests through ctest, or "
           "start it "
           "with tests/cups/cups-server start "
        << kMain << " " << kQueue;
    // Done for each test, because some tests point the process at another server.
    UseServer(kMain);
    // Spool files would show up here if they were ever given a name.
    tmpdir_.Set(tmp_.path());
  }
  void TearDown() override {
    // The folder goes with the test; later tests need a TMPDIR that exists.
    tmpdir_.Restore();
    // The test's body has returned by now, so its local printers are destroyed and should have let
    // go of their spool files.
    EXPECT_TRUE(tmp_.Entries().empty()) << "temporary files left behind";
    // A file whose name was removed leaves no entry in the folder, so only its open descriptor can
    // give it away.
    EXPECT_EQ(OpenFilesIn(tmp_.path()), 0) << "temporary files left open";
  }

  TempDir tmp_;
  // Declared after tmp_ and so destroyed before it: TMPDIR is put back before the folder it names
  // is removed.
  TmpdirOverride tmpdir_;
};

TEST_F(CupsPrinterTest, MeasurementsComeFromTheQueue) {
  // The test PPD: A4 as 595 x 842 points, margins 12 left and right, 10 at
  // the top and 20 at the bottom; 300 dpi.
  for (const std::string queue : {"", kQueue}) {
    // An empty name stands for the server's default queue, which is kQueue here, so both rounds
    // must measure the same.
    auto printer = MakeCupsPrinter(queue);
    printer->SetFontSize(7);
    EXPECT_EQ(printer->TextHeight("0"), 33) << queue;  // em 29 at 300 dpi
    EXPECT_EQ(printer->TextWidth("0"), 17) << queue;
    // Points become dots as points * 300 / 72, rounded: 595 gives 2479.2 and 842 gives 3508.3.
    EXPECT_EQ(printer->PhysicalPageSize().x, 2479);
    EXPECT_EQ(printer->PhysicalPageSize().y, 3508);
    EXPECT_EQ(printer->PrintingOffset().x, 50);
    // The top margin of 10 points is 41.7 dots, rounded up to 42.
    EXPECT_EQ(printer->PrintingOffset().y, 42);
    // The printable area is the paper less its margins: 595 - 24 = 571 points give 2379 dots, and
    // 842 - 30 = 812 give 3383.
    EXPECT_EQ(printer->PageWidth(), 2379);
    EXPECT_EQ(printer->PageHeight(), 3383);
    printer->SetOrientation(Orientation::kLandscape);
    EXPECT_EQ(printer->PhysicalPageSize().x, 3508);
    EXPECT_EQ(printer->PhysicalPageSize().y, 2479);
    EXPECT_EQ(printer->PrintingOffset().x, 83);  // the paper's bottom margin
    EXPECT_EQ(printer->PrintingOffset().y, 50);
    // One dot more than the portrait height, though it is the same 812 points. The numbers fit
    // edges that are rounded one by one: 20 and 832 points give 83 and 3467, 3384 apart, while
    // portrait's 10 and 822 give 42 and 3425, 3383 apart.
    EXPECT_EQ(printer->PageWidth(), 3384);
    EXPECT_EQ(printer->PageHeight(), 2379);
  }
}

TEST_F(CupsPrinterTest, QueueWithoutMediaUsesTheSystemsPaper) {
  // A raw queue knows no media nor resolution: the system's paper with
  // quarter-inch margins at 600 dpi.
  const std::string queue = UniqueName("raw");
  RunCommand(std::string(VEKPAGE_LPADMIN) + " -p " + queue + " -E -m raw -v " +
             ShellQuote("vekpagetest:" + kOut) + " 2>/dev/null");
  auto printer = MakeCupsPrinter(queue);
  const bool letter = DefaultPaper() == Paper::kLetter;
  // Letter is 8.5 x 600 = 5100 dots wide. A4 counts as 210 x 297 mm here, 4960.6 by 7015.7 dots;
  // the 595 points of the test PPD would give 4958.
  EXPECT_EQ(printer->PhysicalPageSize().x, letter ? 5100 : 4961);
  EXPECT_EQ(printer->PhysicalPageSize().y, letter ? 6600 : 7016);
  EXPECT_EQ(printer->PrintingOffset().x, 150);
  EXPECT_EQ(printer->PrintingOffset().y, 150);
  // The paper less 150 dots on either side: 5100 - 300 or 4961 - 300.
  EXPECT_EQ(printer->PageWidth(), letter ? 4800 : 4661);
  printer->SetTitle(queue);
  printer->BeginDoc();
  printer->TextOut(0, 0, "raw");
  printer->EndDoc();
  const std::vector<std::string> jobs = WaitForJobs(queue, 1);
  // Removed before the ASSERT below, which would leave the test on failure and the queue on the
  // server.
  RemoveQueue(queue);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_THAT(PdfText(jobs[0]), HasSubstr("raw"));
}

TEST_F(CupsPrinterTest, FlushSendsTheFirstSideAsAJobOfItsOwn) {
  const std::string title = UniqueName("flush");
  auto printer = MakeCupsPrinter(kQueue);
  printer->SetFontSize(7);
  printer->SetTitle(title);
  printer->BeginDoc();
  printer->TextOut(0, 0, "first side page 1");
  printer->NewPage();
  printer->TextOut(0, 0, "first side page 3");
  printer->NewPage();
  // Both drawn pages were ended by NewPage, so both go out; the page opened last is still empty
  // and is not part of the job, hence two pages below and not three.
  printer->FlushPages();
  // The prompt for the second side would be showing now: the first side
  // must have printed while the document is still open.
  std::vector<std::string> jobs = WaitForJobs(title, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(printer->Printing());
  EXPECT_EQ(OpenFilesIn(tmp_.path()), 1) << "the pages are spooled in TMPDIR";
  EXPECT_EQ(PdfPages(jobs[0]), 2);
  EXPECT_THAT(PdfText(jobs[0], 1), HasSubstr("first side page 1"));
  EXPECT_THAT(PdfText(jobs[0], 2), HasSubstr("first side page 3"));
  // The backend's options lie beside the PDF: the four characters of ".pdf" are cut off and
  // ".options" put in their place.
  const std::string options =
      ReadFile(jobs[0].substr(0, jobs[0].size() - 4) + ".options");
  // The space after the 1 keeps copies=10 from matching.
  EXPECT_THAT(options, HasSubstr("copies=1 "));
  EXPECT_THAT(options,
              HasSubstr(" sides=one-sided"));  // the queue's default is two-sided

  printer->TextOut(0, 0, "second side page 2");
  printer->NewPage();
  printer->TextOut(0, 0, "second side page 4");
  // Page 4 is still open here: EndDoc ends it and sends it along with page 2.
  printer->EndDoc();
  EXPECT_FALSE(printer->Printing());
  // WaitForJobs returns all jobs of the title in job number order, so the first side is still
  // jobs[0] and the second is jobs[1].
  jobs = WaitForJobs(title, 2);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(PdfPages(jobs[1]), 2);
  EXPECT_THAT(PdfText(jobs[1], 1), HasSubstr("second side page 2"));
  EXPECT_THAT(PdfText(jobs[1], 2), HasSubstr("second side page 4"));
  // Asks the server as well, since a surplus job might not have reached the out folder yet.
  EXPECT_EQ(JobsOnServer(title), 2);
}

TEST_F(CupsPrinterTest, AbortAfterAFlushSendsNothingMore) {
  const std::string title = UniqueName("abort");
  auto printer = MakeCupsPrinter(kQueue);
  printer->SetTitle(title);
  printer->BeginDoc();
  printer->TextOut(0, 0, "first side");
  printer->NewPage();
  printer->FlushPages();
  printer->TextOut(0, 0, "second side, never printed");
  // Ends the page, so that Abort has a finished page to throw away and not just an open one.
  printer->NewPage();
  printer->Abort();
  EXPECT_FALSE(printer->Printing());
  const std::vector<std::string> jobs = WaitForJobs(title, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfPages(jobs[0]), 1);
  // WaitForJobs returns as soon as one job is there and cannot rule out a second. JobsOnServer
  // waits until none is pending, so it has to come before the last look at the folder.
  EXPECT_EQ(JobsOnServer(title), 1);
  EXPECT_EQ(ArrivedJobs(title).size(), 1u);
}

TEST_F(CupsPrinterTest, DestroyedWithADocumentOpenPrintsWhatWasDrawn) {
  const std::string title = UniqueName("destroyed");
  {
    // The inner scope destroys the printer without EndDoc; its destructor has to send both the
    // ended and the open page.
    auto printer = MakeCupsPrinter(kQueue);
    printer->SetTitle(title);
    printer->BeginDoc();
    printer->TextOut(0, 0, "ended page");
    printer->NewPage();
    printer->TextOut(0, 0, "open page");
  }
  const std::vector<std::string> jobs = WaitForJobs(title, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfPages(jobs[0]), 2);
  EXPECT_THAT(PdfText(jobs[0], 2), HasSubstr("open page"));
}

TEST_F(CupsPrinterTest, FlushWithNoEndedPageSendsNothing) {
  const std::string title = UniqueName("noflush");
  auto printer = MakeCupsPrinter(kQueue);
  printer->SetTitle(title);
  printer->BeginDoc();
  printer->TextOut(0, 0, "open page");
  printer->FlushPages();
  printer->EndDoc();
  const std::vector<std::string> jobs = WaitForJobs(title, 1);
  // This one job is EndDoc's; had the flush sent anything, the server would count two.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(PdfPages(jobs[0]), 1);
  EXPECT_EQ(JobsOnServer(title), 1);
}

TEST_F(CupsPrinterTest, JobTitleIsCutTo31Characters) {
  // The process id lies well within the first 31 characters, so the cut title is still this run's
  // own.
  const std::string title = UniqueName("t") + "-" + std::string(40, 'x');
  auto printer = MakeCupsPrinter(kQueue);
  printer->SetTitle(title);
  printer->BeginDoc();
  printer->EndDoc();
  // Files are matched on the title followed by "-job", so a job whose title was not cut would not
  // be found.
  EXPECT_EQ(WaitForJobs(title.substr(0, 31), 1).size(), 1u);
}

TEST_F(CupsPrinterTest, DescribedJobsNameTheirSide) {
  const std::string name = UniqueName("described");
  struct Case {
    Sides sides;
    bool flush;
    std::vector<std::string> jobs;
  };
  const std::vector<Case> cases = {
      {Sides::kOneSided, true, {"side 1 of 2", "side 2 of 2"}},
      {Sides::kOneSided, false, {"one side"}},
      {Sides::kTwoSidedLongEdge, false, {"both sides"}},
  };
  for (const Case& c : cases) {
    auto printer = MakeCupsPrinter(kQueue);
    printer->SetTitle(name);  // the document's title: no job's name now
    // The first side's label is part of the name, so that each case gets job names of its own,
    // such as "vekpage: described-42-side 1 of 2 (side 2 of 2)".
    printer->SetDescription(name + "-" + c.jobs.front(), "vekpage " + name);
    printer->SetSides(c.sides);
    printer->BeginDoc();
    printer->TextOut(0, 0, "front");
    printer->NewPage();
    if (c.flush) printer->FlushPages();
    printer->TextOut(0, 0, "back");
    printer->EndDoc();
    for (const std::string& side : c.jobs) {
      const std::string job =
          "vekpage: " + name + "-" + c.jobs.front() + " (" + side + ")";
      // The backend files the job under a changed name, with '_' for spaces, colons and brackets,
      // while the server keeps the title as sent. Each is therefore looked up by its own form.
      EXPECT_EQ(WaitForJobs(JobFileTitle(job), 1).size(), 1u) << job;
      EXPECT_EQ(JobsOnServer(job), 1) << job;
    }
  }
  EXPECT_TRUE(ArrivedJobs(name).empty());
}

TEST_F(CupsPrinterTest, ALongDescribedNameIsCutBeforeItsSide) {
  // IPP's names hold 255 bytes: the name is cut, never the side, nor a
  // character in two. "vekpage: " and " (one side)" leave 235 bytes of it;
  // the 235th is the first of an e acute's two.
  const std::string start = UniqueName("long");
  // The x's fill the name up to 234 bytes, so the e acute takes bytes 235 and 236 and a plain cut
  // at 235 would split it.
  const std::string name =
      start + std::string(234 - start.size(), 'x') + "\u00e9 and more";
  auto printer = MakeCupsPrinter(kQueue);
  printer->SetDescription(name, "");
  printer->BeginDoc();
  printer->EndDoc();
  const std::string job = "vekpage: " + name.substr(0, 234) + " (one side)";
  // 9 + 234 + 11 bytes: one short of 255, because the whole character is dropped.
  ASSERT_EQ(job.size(), 254u);
  // The file's name holds only the first 200 bytes, so it cannot show how the title ends; the
  // server's count below checks the whole of it.
  EXPECT_EQ(WaitForJobs(JobFileTitle(job), 1).size(), 1u);
  EXPECT_EQ(JobsOnServer(job), 1);
}

TEST_F(CupsPrinterTest, QueueNamesPutTheDefaultFirst) {
  // "aaa" sorts before "vekpage-test", so order by name alone would not put the default first.
  const std::string other = UniqueName("aaa-names");
  AddQueue(other);
  const std::vector<std::string> names = CupsQueueNames();
  RemoveQueue(other);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names[0], kQueue);
  EXPECT_THAT(names, ::testing::Contains(other));
}

TEST_F(CupsPrinterTest, QueueDeletedAfterItWasChosen) {
  const std::string queue = UniqueName("gone");
  AddQueue(queue);
  auto printer = MakeCupsPrinter(queue);
  // Measured while the queue still exists; the last check needs this value.
  const int width = printer->PageWidth();
  EXPECT_GT(width, 0);
  RemoveQueue(queue);
  EXPECT_THROW_MSG(printer->BeginDoc(), EPrinter, kPrinterNotValid);
  EXPECT_FALSE(printer->Printing());
  // Measurements of the chosen queue stay as they were.
  EXPECT_EQ(printer->PageWidth(), width);
}

TEST_F(CupsPrinterTest, QueueDeletedWhileTheDocumentIsOpen) {
  const std::string queue = UniqueName("vanishing");
  AddQueue(queue);
  auto printer = MakeCupsPrinter(queue);
  printer->SetTitle(queue);
  printer->BeginDoc();
  // Ends a page, since a flush with no ended page sends nothing and would not notice the missing
  // queue.
  printer->NewPage();
  RemoveQueue(queue);
  // A failed flush leaves the document open, unlike a failed EndDoc, so the caller still has to
  // abort it.
  EXPECT_THROW_MSG(printer->FlushPages(), EPrinter, kPrinterNotValid);
  EXPECT_TRUE(printer->Printing());
  printer->Abort();
  EXPECT_FALSE(printer->Printing());
  EXPECT_TRUE(ArrivedJobs(queue).empty());
}

TEST_F(CupsPrinterTest, QueueRefusingJobsGivesCupssOwnMessage) {
  const std::string queue = UniqueName("refusing");
  AddQueue(queue);
  // The queue still exists but takes no new jobs, so BeginDoc succeeds and the refusal comes only
  // when EndDoc sends the document.
  RunCommand(std::string(VEKPAGE_CUPSREJECT) + " " + queue + " 2>/dev/null");
  auto printer = MakeCupsPrinter(queue);
  printer->BeginDoc();
  EXPECT_THROW_MSG(printer->EndDoc(), EPrinter,
                   "Cannot send the document to " + queue + ": Destination \"" + queue +
                       "\" is not accepting jobs.");
  EXPECT_FALSE(printer->Printing());
  RemoveQueue(queue);
}

TEST_F(CupsPrinterTest, MissingNamedQueue) {
  // Making the printer does not look the queue up; the error comes from the first call that needs
  // it.
  auto printer = MakeCupsPrinter("no-such-queue");
  EXPECT_THROW_MSG(printer->SetOrientation(Orientation::kLandscape), EPrinter,
                   kPrinterNotValid);
  EXPECT_THROW_MSG(printer->PageWidth(), EPrinter, kPrinterNotValid);
  EXPECT_THROW_MSG(printer->BeginDoc(), EPrinter, kPrinterNotValid);
  EXPECT_FALSE(printer->Printing());
}

TEST_F(CupsPrinterTest, ServerWithNoQueues) {
  UseServer(kEmpty);
  ASSERT_TRUE(ServerRunning(kEmpty));
  auto printer = MakeCupsPrinter("");
  EXPECT_THROW_MSG(printer->SetOrientation(Orientation::kLandscape), EPrinter,
                   kNoDefaultPrinter);
  EXPECT_THROW_MSG(printer->TextHeight("0"), EPrinter, kNoDefaultPrinter);
  EXPECT_THROW_MSG(printer->PageWidth(), EPrinter, kNoDefaultPrinter);
  EXPECT_THROW_MSG(printer->BeginDoc(), EPrinter, kNoDefaultPrinter);
  EXPECT_FALSE(printer->Printing());
  // A queue asked for by name gives the other message, even where there is no default either.
  EXPECT_THROW_MSG(MakeCupsPrinter(kQueue)->PageWidth(), EPrinter, kPrinterNotValid);
  EXPECT_TRUE(CupsQueueNames().empty());
  // The process-wide printer is the default queue, looked up when first used.
  EXPECT_THROW_MSG(Printer().SetOrientation(Orientation::kPortrait), EPrinter,
                   kNoDefaultPrinter);
}

TEST_F(CupsPrinterTest, ServerThatCannotBeReached) {
  TempDir nowhere;
  // A socket that nobody listens on refuses; a missing one is no file.
  const std::string refusing = nowhere.File("refusing.sock");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because strcpy also writes the terminating null.
  ASSERT_LT(refusing.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, refusing.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A TCP port bound but not listened on refuses too; its host is named
  // with the port.
  const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so the system picks a free one at bind; getsockname then tells which.
  sockaddr_in inet{};
  inet.sin_family = AF_INET;
  inet.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t inet_size = sizeof inet;
  ASSERT_EQ(::bind(tcp, reinterpret_cast<sockaddr*>(&inet), sizeof inet), 0);
  ASSERT_EQ(::getsockname(tcp, reinterpret_cast<sockaddr*>(&inet), &inet_size), 0);
  const std::string tcp_server = "127.0.0.1:" + std::to_string(ntohs(inet.sin_port));
  const struct {
    std::string server;
    std::string reason;
  } cases[] = {{nowhere.File("no.sock"), "No such file or directory"},
               {refusing, "Connection refused"},
               {tcp_server, "Connection refused"}};
  for (const auto& c : cases) {
    const ScopedEnv server("CUPS_SERVER", c.server);
    // libcups remembers the server it chose, so it must be made to read the CUPS_SERVER just set.
    cupsSetServer(nullptr);
    const std::string message =
        "Cannot reach the print server " + c.server + ": " + c.reason;
    EXPECT_THROW_MSG(MakeCupsPrinter("")->PageHeight(), EPrinter, message);
    EXPECT_THROW_MSG(MakeCupsPrinter(kQueue)->PageHeight(), EPrinter, message);
    // A new printer, so that BeginDoc itself is the first call to need the server.
    auto printer = MakeCupsPrinter(kQueue);
    EXPECT_THROW_MSG(printer->BeginDoc(), EPrinter, message);
    EXPECT_FALSE(printer->Printing());
    // Listing the queues gives an empty list instead of throwing, so here it looks the same as a
    // server without queues.
    EXPECT_TRUE(CupsQueueNames().empty());
  }
  ::close(fd);
  ::close(tcp);
}

}  // namespace
}  // namespace vekpage
