// Files that change under a run after they were checked: removed, put back
// as a link to another file or to a device, or written between the two
// sides of a manual run. The run reads only the file it checked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "device/recording_device.h"
#include "print/date_stamp.h"
#include "print/print_run.h"
#include "print/run_inputs.h"
#include "print/test_support.h"

namespace vekpage {
namespace {

using test_support::NumberedLines;
using test_support::TempDir;
using test_support::WriteDatedFile;
using test_support::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

// Answers the prompt, and does `act` once: at the first progress of the
// file named `when_file`, or at the prompt when that is empty, or at the
// first warning when `at_warning`.
class ActingObserver : public PrintObserver {
 public:
  std::string when_file;
  bool at_warning = false;
  std::function<void()> act;

  bool ConfirmSecondSide(const SecondSideRequest&) override {
    if (when_file.empty() && !at_warning) Act();
    return true;
  }
  bool Progress(const PrintProgress& progress) override {
    if (!when_file.empty() && progress.file_name == when_file) Act();
    return true;
  }
  void Warning(const std::string& text) override {
    warnings.push_back(text);
    if (at_warning) Act();
  }
  std::vector<std::string> warnings;

 private:
  void Act() {
    if (act) act();
    act = nullptr;
  }
};

RecordingDevice::Metrics SmallMetrics() {
  RecordingDevice::Metrics m;
  m.text_height = 10;
  m.char_width = 5;
  m.page_width = 200;
  m.page_height = 100;
  m.physical_size = {250, 300};
  m.printing_offset = {25, 25};
  return m;
}

class ChangedInputsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDateSettings(DateSettings{}); }
  void TearDown() override { SetDateSettings(DateSettings{}); }

  // The message of the run's failure, empty when it ends.
  std::string RunFails(FileList files, DuplexMode duplex) {
    RunOptions options;
    options.duplex = duplex;
    try {
      PrintListings(files, options, device_, observer_);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  TempDir dir_;
  RecordingDevice device_{SmallMetrics()};
  ActingObserver observer_;
};

// Swapped for a link after the check, the name leads to a secret, or to a
// device that would read forever: neither is read.
TEST_F(ChangedInputsTest, AFileReplacedAfterItsCheckIsNotRead) {
  const std::string secret = WriteFile(dir_ / "secret.txt", "the secret text\n");
  for (const std::string& target : {secret, std::string("/dev/zero")}) {
    SCOPED_TRACE(target);
    device_.ClearLog();
    const std::string a = WriteFile(dir_ / "a.txt", NumberedLines(3));
    const std::string b = WriteFile(dir_ / "b.txt", "b's own text\n");
    observer_.when_file = a;
    observer_.act = [&] {
      std::filesystem::remove(b);
      std::filesystem::create_symlink(target, b);
    };
    EXPECT_EQ(RunFails({a, b}, DuplexMode::kOff),
              b + ": replaced by another file since it was checked; not read");
    EXPECT_THAT(device_.Drawing(), Not(HasSubstr("secret")));
    std::filesystem::remove(b);
  }
}

TEST_F(ChangedInputsTest, AFileRemovedDuringTheRunSaysSo) {
  const std::string a = WriteFile(dir_ / "a.txt", NumberedLines(3));
  const std::string b = WriteFile(dir_ / "b.txt", NumberedLines(3));
  observer_.when_file = a;
  observer_.act = [&] { std::filesystem::remove(b); };
  EXPECT_EQ(RunFails({a, b}, DuplexMode::kOff),
            b + ": No such file or directory (it was removed during the run)");
}

// Between the sides of a manual run: the backs of a file that grew would
// not meet its fronts, so no back is printed at all.
TEST_F(ChangedInputsTest, AFileWrittenBetweenTheSidesStopsTheRunBeforeItsSecondSide) {
  const std::string a = WriteFile(dir_ / "a.txt", NumberedLines(40));
  const std::string b = WriteFile(dir_ / "b.txt", NumberedLines(40));
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed);
    device_.ClearLog();
    WriteFile(b, NumberedLines(40));
    observer_.when_file.clear();
    observer_.act = [&] {
      if (removed) {
        std::filesystem::remove(b);
      } else {
        WriteFile(b, NumberedLines(400));
      }
    };
    EXPECT_EQ(RunFails({a, b}, DuplexMode::kManual),
              removed ? b + ": No such file or directory (it was removed during the run)"
                      : b + " changed since the first side; its backs would not match");
    const std::vector<std::string>& calls = device_.Calls();
    const auto flush = std::find(calls.rbegin(), calls.rend(), "flush");
    ASSERT_NE(flush, calls.rend());
    for (auto call = calls.rbegin(); call != flush; ++call) {
      EXPECT_THAT(*call, Not(HasSubstr("text"))) << "a back was printed";
    }
    EXPECT_EQ(calls.back(), "abort");
  }
}

// A file found in a folder and replaced by a link before the run checks
// it: the walk's file alone counts (the binary file's warning comes between
// the walk and the check).
TEST_F(ChangedInputsTest, AFileFoundInAFolderAndReplacedBeforeItsCheckIsNotRead) {
  const std::string secret = WriteFile(dir_ / "secret.txt", "the secret text\n");
  std::filesystem::create_directory(dir_ / "tree");
  WriteFile(dir_ / "tree/a.bin", std::string("\0\1", 2));
  const std::string b = WriteFile(dir_ / "tree/b.txt", "b's own text\n");
  observer_.at_warning = true;
  observer_.act = [&] {
    std::filesystem::remove(b);
    std::filesystem::create_symlink(secret, b);
  };
  EXPECT_EQ(RunFails({dir_ / "tree"}, DuplexMode::kOff),
            b + ": replaced by another file since it was checked; not read");
  EXPECT_THAT(device_.Drawing(), Not(HasSubstr("secret")));
}

// A file found in a folder that is no regular file by the run's check is
// told as a name asked first would be, and a FIFO put in its place is
// neither waited for nor read.
TEST_F(ChangedInputsTest, AFoundFileThatIsNoLongerAFileIsRefusedAsItIsNow) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> replace;
    const char* reason;
  };
  const std::vector<Case> cases{
      {"a folder",
       [](const std::string& path) {
         std::filesystem::remove(path);
         std::filesystem::create_directory(path);
       },
       "Is a directory"},
      {"a FIFO",
       [](const std::string& path) {
         std::filesystem::remove(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       },
       "replaced by another file since it was checked; not read"},
      {"nothing", [](const std::string& path) { std::filesystem::remove(path); },
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir_ / "tree");
    std::filesystem::create_directory(dir_ / "tree");
    WriteFile(dir_ / "tree/a.bin", std::string("\0\1", 2));
    const std::string b = WriteFile(dir_ / "tree/b.txt", "b's own text\n");
    observer_.at_warning = true;
    observer_.act = [&] { c.replace(b); };
    EXPECT_EQ(RunFails({dir_ / "tree"}, DuplexMode::kOff), b + ": " + c.reason) << c.what;
    EXPECT_THAT(device_.Drawing(), Not(HasSubstr("b's own text"))) << c.what;
  }
}

// A file dated 1970, as reproducible builds date their files, does not
// stop a folder's run: it prints with no date, said once. A file named by
// hand keeps the stamp's error.
TEST_F(ChangedInputsTest, AFolderFileThatCannotBeDatedPrintsWithNoDate) {
  std::filesystem::create_directory(dir_ / "tree");
  const std::string old = WriteDatedFile(dir_ / "tree/old.txt", "from 1970\n", 0);
  WriteDatedFile(dir_ / "tree/new.txt", "from now\n");
  EXPECT_EQ(RunFails({dir_ / "tree"}, DuplexMode::kManual), "");
  EXPECT_EQ(observer_.warnings,
            std::vector<std::string>{
                old + ": its date cannot be shown; printed with (no date)"});
  EXPECT_THAT(device_.Drawing(), HasSubstr(" @ (no date)"));
  EXPECT_THAT(device_.Drawing(), HasSubstr("from 1970"));
  EXPECT_EQ(RunFails({old}, DuplexMode::kOff), "Invalid argument to date encode");
}

}  // namespace
}  // namespace vekpage
