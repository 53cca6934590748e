// The letters of the header: the path as given by default, every letter A-Z
// lower-cased with the lower-case header, which must draw what the earlier
// releases drew, byte for byte (print/testdata/header_lower.log, recorded
// from them; VEKPAGE_WRITE_GUARDS=1 writes it anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "device/recording_device.h"
#include "print/date_stamp.h"
#include "print/print_run.h"
#include "print/test_support.h"

namespace vekpage {
namespace {

using test_support::LocalTime;
using test_support::Lower;
using test_support::TempDir;
using test_support::WriteDatedFile;

const std::string kFixture =
    std::string(VEKPAGE_SOURCE_DIR) + "/print/testdata/header_lower.log";
constexpr char kDirMark[] = "@DIR@";

bool Writing() {
  const char* v = std::getenv("VEKPAGE_WRITE_GUARDS");
  return v != nullptr && std::string(v) == "1";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos;
       at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

class Observer : public PrintObserver {
 public:
  bool ConfirmSecondSide(const SecondSideRequest&) override { return true; }
};

class HeaderCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDateSettings(DateSettings{});
    std::filesystem::create_directory(dir_ / "Src");
    // Letters of both cases in the folder and the names, a stamp with "PM",
    // and a letter beyond A-Z, which no header lower-cases.
    std::string text;
    for (int i = 1; i <= 400; ++i) text += "Line " + std::to_string(i) + ";\n";
    unit_ =
        WriteDatedFile(dir_ / "Src/FileView.pas", text, LocalTime(2024, 3, 5, 14, 5, 8));
    WriteDatedFile(dir_ / "Src/FileView.DFM", "object Viewer: TViewer\r\nend\r\n",
                   LocalTime(2023, 11, 28, 9, 41, 0));
    other_ = WriteDatedFile(dir_ / "Src/\xC3\x89t\xC3\xA9.TXT", "\xC3\x89T\xC3\x89\n",
                            LocalTime(2024, 12, 31, 23, 59, 59));
  }
  void TearDown() override { SetDateSettings(DateSettings{}); }

  std::string Drawing(bool lower_case_header) {
    RunOptions options;
    options.duplex = DuplexMode::kOff;
    options.header_case = lower_case_header ? HeaderCase::kLower : HeaderCase::kAsGiven;
    FileList files{unit_, dir_ / "Src/./../Src/" + "\xC3\x89t\xC3\xA9.TXT"};
    RecordingDevice device;
    Observer observer;
    PrintListings(files, options, device, observer);
    return device.Drawing();
  }

  TempDir dir_;
  std::string unit_;
  std::string other_;
};

TEST_F(HeaderCaseTest, LowerCaseHeaderDrawsWhatEarlierReleasesDrew) {
  const std::string drawing = Drawing(true);
  const std::string dir = Lower(dir_.path());
  if (Writing()) {
    std::ofstream out(kFixture, std::ios::binary | std::ios::trunc);
    out << Replaced(drawing, dir, kDirMark);
    if (!out) throw std::runtime_error("cannot write " + kFixture);
  }
  std::ifstream in(kFixture, std::ios::binary);
  ASSERT_TRUE(in) << kFixture;
  std::stringstream fixture;
  fixture << in.rdbuf();
  EXPECT_EQ(drawing, Replaced(fixture.str(), kDirMark, dir));
}

TEST_F(HeaderCaseTest, TheHeaderKeepsThePathsLettersByDefault) {
  const std::string drawing = Drawing(false);
  // Absolute and cleaned as before, every letter as the file system has it;
  // "page N:" and the stamp lower-cased as ever.
  for (const std::string& header :
       {"\"page 1: " + unit_ + " @ 3/5/24 2:05:08 pm\"",
        "\"page 2: " + unit_ + " @ 3/5/24 2:05:08 pm\"",
        "\"page 1: " + other_ + " @ 12/31/24 11:59:58 pm\"",
        "\"page 1: " + dir_.path() + "/Src/FileView.DFM @ 11/28/23 9:41:00 am\""}) {
    EXPECT_NE(drawing.find(header), std::string::npos) << header << "\n" << drawing;
  }
  // Only the headers differ from the lower-case ones.
  const std::string lower = Drawing(true);
  EXPECT_NE(drawing, lower);
  EXPECT_EQ(
      Replaced(Replaced(Replaced(drawing, unit_, Lower(unit_)), other_, Lower(other_)),
               dir_.path() + "/Src/FileView.DFM",
               Lower(dir_.path() + "/Src/FileView.DFM")),
      lower);
}

}  // namespace
}  // namespace vekpage
