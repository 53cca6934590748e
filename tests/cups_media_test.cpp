// The paper chosen in the setup dialog reaches a CUPS queue: the pages are
// laid out for it and every job asks for it.

#include <unistd.h>

#include <string>
#include <vector>

#include "device/printers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tests/cups_test_support.h"
#include "test_support/files.h"
#include "test_support/pdf_tools.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using vekpage::test_support::ReadFile;

using namespace vekpage::test_support;  // NOLINT: the suite's servers and jobs

class CupsMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ServerRunning(kMain)) << "run the tests through ctest";
    UseServer(kMain);
  }
};

// The test queue's PPD: A4 (its default) and Letter, 300 dpi, 12 points of
// margin left and right.
TEST_F(CupsMediaTest, ChosenMediaSetsThePageAndTheJob) {
  const std::string title = "letter-" + std::to_string(::getpid());
  auto printer = MakeCupsPrinter(kQueue, "Letter");
  EXPECT_EQ(printer->PhysicalPageSize().x, 2550);  // 8.5 inches
  EXPECT_EQ(printer->PhysicalPageSize().y, 3300);
  EXPECT_EQ(printer->PrintingOffset().x, 50);
  printer->SetTitle(title);
  printer->BeginDoc();
  printer->TextOut(0, 0, "on letter paper");
  printer->EndDoc();
  const std::vector<std::string> jobs = WaitForJobs(title, 1);
  ASSERT_EQ(jobs.size(), 1u);
  const std::string options =
      ReadFile(jobs[0].substr(0, jobs[0].size() - 4) + ".options");
  EXPECT_THAT(options, HasSubstr("media=na_letter_8.5x11in"));
}

TEST_F(CupsMediaTest, MediaTheQueueLacksLeavesItsDefault) {
  const std::string title = "tabloid-" + std::to_string(::getpid());
  auto printer = MakeCupsPrinter(kQueue, "Tabloid");
  EXPECT_EQ(printer->PhysicalPageSize().x, 2479);  // A4
  printer->SetTitle(title);
  printer->BeginDoc();
  printer->EndDoc();
  const std::vector<std::string> jobs = WaitForJobs(title, 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_THAT(ReadFile(jobs[0].substr(0, jobs[0].size() - 4) + ".options"),
              Not(HasSubstr("na_letter")));
}

}  // namespace
}  // namespace vekpage
