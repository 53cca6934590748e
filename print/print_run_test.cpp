/*
 * Runs PrintListings from end to end against a RecordingDevice, which logs the printer calls as
 * lines of text, and compares that log with the pages and the order of calls a run should give. An
 * observer on the other side logs the callbacks and can refuse, stop or throw, so a test steers a
 * run without a terminal. The fixtures hold one temporary folder, one device and one observer for
 * a test; the device's log grows from run to run until ClearLog, while PageOrder and PrintedPaths
 * boil it down to page letters or paths. A run rewrites the list of files it is given, so tests
 * that run twice over a folder build or copy the list again. Tests that convert forms point TMPDIR
 * at a folder of their own first.
 */
#include "print/print_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/printer_slot.h"
#include "device/recording_device.h"
#include "forms/form_fixture.h"
#include "forms/form_names.h"
#include "print/date_stamp.h"
#include "print/listing_geometry.h"
#include "print/page_ranges.h"
#include "print/test_support.h"
#include "os/process.h"
#include "project/git_fixture.h"
#include "source/source_errors.h"
#include "test_support/expect_throw.h"
#include "test_support/scoped_env.h"

namespace vekpage {
namespace {

using test_support::Geometry;
using test_support::kDefaultStamp;
using test_support::LocalTime;
using test_support::Lower;
using test_support::NumberedLines;
using test_support::PageLines;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::Text;
using test_support::WriteDatedFile;
using ::testing::HasSubstr;

// What git itself says `git -C DIR rev-parse --short HEAD` is.
std::string HeadHash(const std::string& dir) {
  // With GIT_DIR or GIT_WORK_TREE set, git would answer for that repository whatever -C says, so
  // both are taken out of the child's environment.
  const ProcessResult result =
      RunProcess({"git", "-C", dir, "rev-parse", "--short", "HEAD"},
                 EnvironmentWithout({"GIT_DIR", "GIT_WORK_TREE"}));
  // Cuts the line end git adds. With no newline in the output, find gives npos and substr keeps
  // the whole of it, so empty output gives an empty string; a caller that searches for the hash
  // has to check for that first.
  return result.out.substr(0, result.out.find('\n'));
}

// Answers the prompt as told and logs what the run reports.
class RecordingObserver : public PrintObserver {
 public:
  bool answer = true;
  // The default -1 matches no call, because the counter starts at 0 and only goes up. The count
  // runs on over files, over both sides and over later runs with the same observer.
  int stop_after_progress = -1;  // Progress answers false on this call (0-based)
  // A test uses this to change the disk between the run's check of its inputs and the opening of a
  // file.
  std::function<void(const PrintProgress&)> on_progress;  // called first, if set
  // One line for each logged callback, in the order they come. Tests compare whole vectors, so the
  // wording built below is part of their expectations.
  std::vector<std::string> events;
  ListingGeometry geometry;

  // The answer false makes the run discard its document; true lets the second side go on.
  bool ConfirmSecondSide(const SecondSideRequest& request) override {
    events.push_back("confirm " + std::to_string(request.sheets) + " sheets " +
                     std::to_string(request.first_side_pages) + " pages");
    return answer;
  }
  void GeometryReady(const ListingGeometry& g) override {
    geometry = g;
    events.push_back("geometry");
  }
  bool Progress(const PrintProgress& p) override {
    // The hook runs before the event is logged and before the run gets its answer, so what it does
    // to a file has happened by the time the run goes on to open it.
    if (on_progress) on_progress(p);
    // Indexes count from 0, but pages from 1: page 0 is the call made before a file's first page,
    // as in "progress 0/2 a.txt first 0".
    events.push_back("progress " + std::to_string(p.file_index) + "/" +
                     std::to_string(p.file_count) + " " + Base(p.file_name) + " " +
                     (p.first_side ? "first" : "second") + " " + std::to_string(p.page));
    // The old value of the counter is compared, so stop_after_progress = 0 stops at the very first
    // call. The event is already in the log by then, which makes the stopping call the last event
    // of a stopped run.
    return progress_calls_++ != stop_after_progress;
  }
  void Note(const std::string& text) override { events.push_back("note " + text); }
  void SecondSideFollows(const SecondSideRequest& request) override {
    events.push_back("follows " + std::to_string(request.sheets) + " sheets");
    // Throws after logging, so the event shows that the run did ask. This call comes before the
    // flush, when no page has been sent yet.
    if (refuse_second_side) throw std::runtime_error("No terminal");
  }
  // Makes SecondSideFollows throw, as an observer would that has no way to ask for the paper to be
  // turned.
  bool refuse_second_side = false;
  void FilePrinted(const std::string& name, bool first_side, int pages) override {
    events.push_back("printed " + Base(name) + " " + (first_side ? "first" : "second") +
                     " " + std::to_string(pages));
  }

  // Takes what follows the last slash. Without a slash rfind gives npos, and npos + 1 wraps to 0,
  // so the whole string comes back.
  static std::string Base(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
  }

 private:
  int progress_calls_ = 0;
};

// A small page with round numbers, so that positions can be worked out by hand. Of its 10 lines
// the header is at y 0 and the text starts at y 20, which leaves rows 20 to 90. In layout 2 that
// is two columns of 8, or 16 lines a page: 17 lines make two pages and 33 make three.
RecordingDevice::Metrics StandardMetrics() {
  RecordingDevice::Metrics m;
  m.text_height = 10;
  m.char_width = 5;
  m.page_width = 200;
  m.page_height = 100;  // 10 lines: 8 rows a column
  m.physical_size = {250, 300};
  m.printing_offset = {25, 25};
  return m;
}

// Base of the fixtures here. GoogleTest builds a new object for each test, so folder, device log
// and observer counters start afresh.
class RunTest : public ::testing::Test {
 protected:
  // Date settings are set through a free function and outlast a test object. They go back to the
  // defaults both before and after a test, so the stamps in the headers do not depend on the order
  // of the tests.
  void SetUp() override { SetDateSettings(DateSettings{}); }
  void TearDown() override { SetDateSettings(DateSettings{}); }

  // The header line as the device logs it for a file with the default date. It fits pages whose
  // first column starts at x 0; the narrow page, and files with another date, build their own
  // line.
  std::string Header(int page, const std::string& path) {
    return Text(
        0, 0,
        "page " + std::to_string(page) + ": " + path + " @ " + kDefaultStamp);
  }

  TempDir dir_;
  RecordingDevice device_{StandardMetrics()};
  RecordingObserver observer_;
};

// A font measurement in which one or both of the sizes that the geometry divides by are zero.
struct ZeroCase {
  const char* name;
  int text_height;
  int char_width;
};

class DivisionByZeroTest : public RunTest,
                           public ::testing::WithParamInterface<ZeroCase> {};

// The measuring fails before BeginDoc, so the drawing log stays empty and there is no document to
// abort.
TEST_P(DivisionByZeroTest, NothingPrinted) {
  auto m = StandardMetrics();
  m.text_height = GetParam().text_height;
  m.char_width = GetParam().char_width;
  device_.SetMetrics(m);
  FileList files{WriteDatedFile(dir_ / "a.txt", "x\n")};
  EXPECT_THROW_MSG(PrintListings(files, 2, device_, observer_), EDivByZero,
                   "Division by zero");
  EXPECT_EQ(device_.Drawing(), "");
  EXPECT_FALSE(device_.Printing());
}

// "Both" shows that two zeros give the same single error as one.
INSTANTIATE_TEST_SUITE_P(Cases, DivisionByZeroTest,
                         ::testing::Values(ZeroCase{"Height", 0, 5},
                                           ZeroCase{"Width", 10, 0},
                                           ZeroCase{"Both", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// 29 / 10 gives 2 whole lines, one short of the 3 a page needs: the header's line, the blank one
// under it and one row of text.
TEST_F(RunTest, PageTooSmallIsRefusedBeforeTheDocument) {
  auto m = StandardMetrics();
  m.page_height = 29;  // two lines of 10
  device_.SetMetrics(m);
  FileList files{WriteDatedFile(dir_ / "a.txt", "x\n")};
  EXPECT_THROW_MSG(PrintListings(files, 2, device_, observer_), EPageTooSmall,
                   "The page is too small for the font");
  EXPECT_EQ(device_.Drawing(), "");
  EXPECT_FALSE(device_.Printing());
}

// A column too narrow for a character must still use up its lines. If a line that shows nothing
// did not count as printed, the run would not get to the end of the file.
TEST_F(RunTest, NarrowPageStillAdvances) {
  auto m = StandardMetrics();
  m.physical_size = {300, 400};
  m.page_width = 240;
  m.printing_offset = {20, 20};
  m.char_width = 40;
  device_.SetMetrics(m);
  const auto path = WriteDatedFile(dir_ / "a.txt", NumberedLines(25));
  FileList files{path};
  EXPECT_EQ(PrintListings(files, 3, device_, observer_), RunOutcome::kEnded);
  // The negative value is passed on as measured, not raised to 0 or 1; the drawing code has to
  // cope with it and draws empty text.
  EXPECT_EQ(observer_.geometry.chars_per_line, -1);
  // 24 lines a page: two pages, every line drawn as empty text.
  std::string first = Text(20, 0, "page 1: " + path + " @ " + kDefaultStamp);
  // Fills three columns of 8 rows, 73 apart, from the top down. Line i = 9 is column 1, row 1, so
  // it is drawn at x = 20 + 73 = 93, y = 20 + 10 = 30.
  for (int i = 0; i < 24; ++i) first += Text(20 + (i / 8) * 73, 20 + (i % 8) * 10, "");
  EXPECT_EQ(device_.Drawing(),
            "begindoc \"\"\n" + first + "newpage\nflush\n" +
                Text(20, 0, "page 2: " + path + " @ " + kDefaultStamp) +
                Text(20, 20, "") + "enddoc\n");
}

// ---- Companion form files --------------------------------------------------

TEST_F(RunTest, CompanionsComeAfterAllFilesInUnitOrder) {
  // Calls AppendCompanionForms directly, without a device. The forms go behind the whole list in
  // the order of their units, so b.inc stays between the two units and the forms follow c.pas.
  const auto a = WriteDatedFile(dir_ / "a.pas", "a\n");
  const auto b = WriteDatedFile(dir_ / "b.inc", "b\n");
  const auto c = WriteDatedFile(dir_ / "c.pas", "c\n");
  WriteDatedFile(dir_ / "a.DFM", "form a");
  WriteDatedFile(dir_ / "c.DFM", "form c");
  // Lies beside b.inc to show that the suffix of the listed file decides, not the mere presence of
  // a form with the same stem.
  WriteDatedFile(dir_ / "b.DFM", "not a companion of an .inc");
  FileList files{a, b, c};
  AppendCompanionForms(files);
  EXPECT_EQ(files, (FileList{a, b, c, dir_ / "a.DFM", dir_ / "c.DFM"}));
}

// Two forms differ only in the case of their stem, so this needs a file system that tells case
// apart. Each unit gets the form whose stem is spelled like its own: U.PAS takes U.DFM, while
// u.pas and u.Pas both take u.DFM. That form is then listed twice, since appending does not look
// for duplicates.
TEST_F(RunTest, CompanionNameAlwaysEndsInCapitalDfm) {
  WriteDatedFile(dir_ / "U.DFM", "form");
  WriteDatedFile(dir_ / "u.DFM", "form");
  FileList files{WriteDatedFile(dir_ / "U.PAS", ""), WriteDatedFile(dir_ / "u.pas", ""),
                 WriteDatedFile(dir_ / "u.Pas", "")};
  // A copy of the three paths, because the call below adds to the list itself.
  const FileList units = files;
  AppendCompanionForms(files);
  EXPECT_EQ(files, (FileList{units[0], units[1], units[2], dir_ / "U.DFM", dir_ / "u.DFM",
                             dir_ / "u.DFM"}));
}

// The suffix must be exactly .pas, in some letter case, at the end of the file's own name. The
// folder d.pas holds a file u without a suffix, so a search for ".pas" anywhere in the path would
// take it for a unit.
TEST_F(RunTest, NamesThatAreNotUnitsGetNoCompanion) {
  ASSERT_EQ(::mkdir((dir_ / "d.pas").c_str(), 0700), 0);
  WriteDatedFile(dir_ / "d.pas/u", "");
  WriteDatedFile(dir_ / "d.pas/u.DFM", "");
  // Each name also gets a form made by adding .DFM to the whole name. Together with u.pas.DFM and
  // u.DFM below, a wrong cut of the name would find a file and lengthen the list.
  for (const char* name : {"u.pas.bak", "u.pa", "u.pasx", "u"}) {
    WriteDatedFile(dir_ / name, "");
    const std::string companion = std::string(name) + ".DFM";
    WriteDatedFile(dir_ / companion, "");
  }
  WriteDatedFile(dir_ / "u.pas.DFM", "");
  WriteDatedFile(dir_ / "u.DFM", "");
  FileList files{dir_ / "u.pas.bak", dir_ / "u.pa", dir_ / "u.pasx", dir_ / "u",
                 dir_ / "d.pas/u"};
  const FileList before = files;
  AppendCompanionForms(files);
  EXPECT_EQ(files, before);
}

// Three units without a usable form: one has none, one has a folder under the form's name, and one
// has a form dated 1979, which does not count as datable. None of them is an error; the list just
// stays as it was.
TEST_F(RunTest, CompanionMustBeADatableRegularFile) {
  const auto missing = WriteDatedFile(dir_ / "missing.pas", "");
  const auto folder = WriteDatedFile(dir_ / "folder.pas", "");
  ASSERT_EQ(::mkdir((dir_ / "folder.DFM").c_str(), 0700), 0);
  const auto old = WriteDatedFile(dir_ / "old.pas", "");
  WriteDatedFile(dir_ / "old.DFM", "", LocalTime(1979, 6, 1, 12, 0, 0));
  FileList files{missing, folder, old};
  AppendCompanionForms(files);
  EXPECT_EQ(files, (FileList{missing, folder, old}));
}

// AppendCompanionForms does not look at whether the form is in the list already, so one put there
// by hand stays in its place and comes again as the companion. For forms found in a folder the run
// itself sees to it that they print once.
TEST_F(RunTest, HandPickedFormFileIsListedTwice) {
  const auto unit = WriteDatedFile(dir_ / "unit1.pas", "");
  const auto form = WriteDatedFile(dir_ / "unit1.DFM", "form");
  FileList files{form, unit};
  AppendCompanionForms(files);
  EXPECT_EQ(files, (FileList{form, unit, form}));
}

// ---- Whole runs ------------------------------------------------------------

TEST_F(RunTest, SetUpComesBeforeTheDocument) {
  // The order of the set-up calls matters: orientation and font come before the measurements,
  // because text height, text width and page size depend on them, and BeginDoc follows when all is
  // measured.
  FileList files{WriteDatedFile(dir_ / "a.txt", "a\n")};
  PrintListings(files, 3, device_, observer_);
  const auto& calls = device_.Calls();
  // Stops the test here if the log is short, since calls.begin() + 12 below would otherwise point
  // past its end.
  ASSERT_GE(calls.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 12),
            (std::vector<std::string>{
                "orientation landscape", "font size 5", "font name \"Courier New\"",
                "textheight \"0\"", "pageheight", "physpagesize", "printingoffset",
                "pagewidth", "pagewidth", "textwidth \"0\"", "description \"a.txt\" \"\"",
                "begindoc \"\""}));
  EXPECT_EQ(observer_.events.front(), "geometry");
}

// The full course of a two-sided run with a file of one page and one of two, 17 lines being 16 +
// 1. The second side opens with a bare page break: it passes over the blank back of a.txt's sheet,
// so that page 2 of b.txt lands behind its page 1.
TEST_F(RunTest, TwoFilesBothSides) {
  const auto a = WriteDatedFile(dir_ / "a.txt", "a1\n");
  const auto b = WriteDatedFile(dir_ / "b.txt", NumberedLines(17));
  FileList files{a, b};
  EXPECT_EQ(PrintListings(files, 2, device_, observer_), RunOutcome::kEnded);
  const std::string b_page1 = Header(1, b) + PageLines(1, 16, 0);
  EXPECT_EQ(device_.Drawing(), "begindoc \"\"\n" + Header(1, a) + Text(0, 20, "a1") +
                                   "newpage\n" + b_page1 + "newpage\n" + "flush\n" +
                                   "newpage\n" + Header(2, b) + Text(0, 20, "line 17") +
                                   "enddoc\n");
  EXPECT_FALSE(device_.Printing());
  // Both sides go through each file from start to end. The first side therefore reports b.txt's
  // page 2 and "printed b.txt first 2" although it draws page 1 alone, and the second side reports
  // page 1 of a.txt although it draws nothing of it. The notice "follows" comes before the
  // question "confirm", with the same count of sheets.
  EXPECT_EQ(observer_.events,
            (std::vector<std::string>{
                "geometry", "progress 0/2 a.txt first 0", "progress 0/2 a.txt first 1",
                "printed a.txt first 1", "progress 1/2 b.txt first 0",
                "progress 1/2 b.txt first 1", "progress 1/2 b.txt first 2",
                "printed b.txt first 2", "follows 2 sheets", "confirm 2 sheets 2 pages",
                "progress 0/2 a.txt second 0", "progress 0/2 a.txt second 1",
                "printed a.txt second 1", "progress 1/2 b.txt second 0",
                "progress 1/2 b.txt second 1", "progress 1/2 b.txt second 2",
                "printed b.txt second 2"}));
}

// The printer pages of a recorded document, in order, each as the files'
// letters and page numbers of the headers on it ("a2"), "-" for a page with
// none, and "flush" where the pages so far were sent.
std::string PageOrder(const std::string& drawing) {
  // Collects the headers of the open page in `page` and moves them to `order` when that page ends.
  // A page still open at an abort is left out.
  std::string order;
  std::string page;
  const auto add = [&order](const std::string& item) {
    // Items are parted by single spaces, with none in front of the first.
    order += (order.empty() ? "" : " ") + item;
  };
  std::size_t start = 0;
  while (start < drawing.size()) {
    // Relies on every line of the log ending in a newline, because the search goes on from end +
    // 1.
    const std::size_t end = drawing.find('\n', start);
    const std::string line = drawing.substr(start, end - start);
    start = end + 1;
    // A header is a text at y 0 that begins with "page "; lines of a listing start at y 20 and do
    // not match.
    if (line.rfind("text ", 0) == 0 && line.find(",0 \"page ") != std::string::npos) {
      // For a header "page 2: DIR/a.txt @ STAMP" this finds the digits between "page " and the
      // first colon, and the one character before ".txt @", giving "a2". Test files must therefore
      // have names of one letter and the suffix .txt.
      const std::size_t number = line.find("page ") + 5;
      const std::size_t name = line.find(".txt @") - 1;
      page += line.substr(name, 1) + line.substr(number, line.find(':', number) - number);
    } else if (line == "newpage" || line == "enddoc") {
      // The end of the document closes the last page as a page break does the others. After a
      // flush, a page break with no header before it gives "-", the blank back of a sheet.
      add(page.empty() ? "-" : page);
      page.clear();
    } else if (line == "flush") {
      add("flush");
    }
  }
  return order;
}

// One way of using the sides, with the page order that the same four files must then give.
struct SidesCase {
  const char* name;
  DuplexMode duplex;
  int layout;
  const char* sides;  // the device's sides line, "" when none is logged
  const char* order;  // PageOrder of files of 2, 1, 0 and 3 pages
};

class SidesTest : public RunTest, public ::testing::WithParamInterface<SidesCase> {};

TEST_P(SidesTest, PagesOfEachMode) {
  const SidesCase& c = GetParam();
  // 2 pages, 1 page, an empty file (a header only), 3 pages; a page holds 8
  // lines a column.
  const int per_page = 8 * (c.layout == 1 ? 1 : 2);
  // For layout 2, per_page is 16, so a.txt has 17 lines and d.txt 33; for layout 1 it is 8, giving
  // 9 and 17. Both ways the files have 2, 1, 1 and 3 pages, since the empty file still prints its
  // header.
  FileList files{WriteDatedFile(dir_ / "a.txt", NumberedLines(per_page + 1)),
                 WriteDatedFile(dir_ / "b.txt", "b\n"),
                 WriteDatedFile(dir_ / "c.txt", ""),
                 WriteDatedFile(dir_ / "d.txt", NumberedLines(2 * per_page + 1))};
  RunOptions options;
  options.layout = c.layout;
  options.duplex = c.duplex;
  EXPECT_EQ(PrintListings(files, options, device_, observer_), RunOutcome::kEnded);
  const std::string drawing = device_.Drawing();
  EXPECT_EQ(PageOrder(drawing), c.order) << drawing;
  const std::string first_line = drawing.substr(0, drawing.find('\n'));
  // A change of the sides is logged before BeginDoc, so it is the first line of the drawing when
  // there is one. The manual and the one-sided mode leave a new device as it is, and their log
  // opens with BeginDoc.
  EXPECT_EQ(first_line, *c.sides ? std::string("sides ") + c.sides : "begindoc \"\"");
  // Sheets are counted per file: 1 + 1 + 1 + 2 = 5. The fronts a1, b1, c1, d1 and d3 are 5 pages
  // as well, since each sheet has one front.
  const bool prompted = std::count(observer_.events.begin(), observer_.events.end(),
                                   "confirm 5 sheets 5 pages") == 1;
  EXPECT_EQ(prompted, c.duplex == DuplexMode::kManual);
}

// In the two automatic cases b.txt and the empty c.txt have an odd count of pages and get a blank
// back. d.txt ends on an odd page too, but no file follows it, so nothing is added.
INSTANTIATE_TEST_SUITE_P(
    Modes, SidesTest,
    ::testing::Values(
        // Fronts, then the backs: each file's sheets, blank where a sheet has
        // no even page.
        SidesCase{"manual", DuplexMode::kManual, 2, "",
                  "a1 b1 c1 d1 d3 flush a2 - - d2 -"},
        // Reading order; every file from a fresh sheet; no blank at the end.
        SidesCase{"auto_landscape", DuplexMode::kAuto, 2, "two-sided-short-edge",
                  "a1 a2 b1 - c1 - d1 d2 d3"},
        SidesCase{"auto_portrait", DuplexMode::kAuto, 1, "two-sided-long-edge",
                  "a1 a2 b1 - c1 - d1 d2 d3"},
        SidesCase{"off", DuplexMode::kOff, 2, "", "a1 a2 b1 c1 d1 d2 d3"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that also keeps the observer's warnings.
class WarnedObserver : public RecordingObserver {
 public:
  // Kept apart from `events`, where notes go, so that a test can tell a warning from a note.
  void Warning(const std::string& text) override { warnings.push_back(text); }
  std::vector<std::string> warnings;
};

// The headers' paths of a recorded document, in order, each once.
std::vector<std::string> PrintedPaths(const std::string& drawing) {
  // Looks for page 1 alone, so a file of many pages gives one entry, while a file that is printed
  // twice would give two. The search text starts at the comma, which leaves the x position open.
  std::vector<std::string> paths;
  std::size_t at = 0;
  while ((at = drawing.find(",0 \"page 1: ", at)) != std::string::npos) {
    // 12 is the length of the text searched for, from the comma to the space after the colon, so
    // `start` is the first character of the path.
    const std::size_t start = at + 12;
    paths.push_back(drawing.substr(start, drawing.find(" @ ", start) - start));
    at = start;
  }
  return paths;
}

// For runs over a folder. The folder is only named here; a test creates it, with MakeProjectTree
// or by hand, before it runs.
class FolderRunTest : public RunTest {
 protected:
  // Turns paths relative to the folder into the full ones that the headers show.
  std::vector<std::string> Under(const std::vector<std::string>& relatives) {
    std::vector<std::string> paths;
    for (const std::string& relative : relatives)
      paths.push_back(tree_ + "/" + relative);
    return paths;
  }
  // Uses dir_, which is ready by then because members of the base class are built first.
  const std::string tree_ = dir_.File("Project");
  WarnedObserver warned_;
};

// In a git work tree the tracked files print, hidden ones included, and neither the untracked nor
// the ignored file does. The order is by bytes, so Z.c comes before a.c. The binary file is
// tracked too, but it is skipped with a warning instead of stopping the run.
TEST_F(FolderRunTest, InAWorkTreeTheTrackedFilesPrintAsIfNamed) {
  test_support::MakeProjectTree(tree_, /*git=*/true);
  FileList files{tree_};
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  EXPECT_EQ(PrintListings(files, options, device_, warned_), RunOutcome::kEnded);
  const std::vector<std::string> printed{".gitignore", ".hidden.c", "Z.c", "a.c",
                                         "b/deep/c.h"};
  EXPECT_EQ(PrintedPaths(device_.Drawing()), Under(printed));
  // The run has replaced the folder in the caller's list by the files that it printed.
  EXPECT_EQ(files.size(), printed.size());
  EXPECT_EQ(files.front(), tree_ + "/.gitignore");
  EXPECT_EQ(warned_.warnings,
            std::vector<std::string>{tree_ + "/bin.dat: skipped, a binary file"});
}

// The list names a folder, so the clash with a.c shows only once the folder has been replaced by
// its files. The check of the output has to come after that step and still before BeginDoc.
TEST_F(FolderRunTest, AnOutputAmongTheFilesOfAFolderIsRefusedBeforeAnyPage) {
  test_support::MakeProjectTree(tree_, /*git=*/true);
  FileList files{tree_};
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  options.output_file = tree_ + "/a.c";  // tracked: one of the files found
  EXPECT_THROW(
      {
        try {
          // The inner try checks the wording and throws again, so that EXPECT_THROW outside can
          // check the type.
          PrintListings(files, options, device_, warned_);
        } catch (const EOutputIsInput& e) {
          EXPECT_STREQ(
              e.what(),
              ("the output " + tree_ + "/a.c is also an input of the run").c_str());
          throw;
        }
      },
      EOutputIsInput);
  EXPECT_EQ(device_.Drawing(), "");
  // A file that the folder does not print (binary, untracked) may be replaced.
  for (const char* skipped : {"/bin.dat", "/untracked.c"}) {
    // Starts from the folder again, because a run puts the found files in its place.
    FileList again{tree_};
    options.output_file = tree_ + skipped;
    EXPECT_EQ(PrintListings(again, options, device_, warned_), RunOutcome::kEnded)
        << skipped;
  }
}

TEST_F(FolderRunTest, OutsideAWorkTreeEveryFileButTheHiddenOnes) {
  test_support::MakeProjectTree(tree_, /*git=*/false);
  FileList files{tree_};
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  PrintListings(files, options, device_, warned_);
  EXPECT_EQ(PrintedPaths(device_.Drawing()),
            Under({"Z.c", "a.c", "b/deep/c.h", "ignored.log", "untracked.c"}));
}

// An exclude wins over an include: b/deep/c.h fits *.h and .hidden.c fits *.c, yet both are
// dropped. all_files brings in the untracked and the ignored file. bin.dat fits no include, so it
// is gone before the look for binary content and causes no warning.
TEST_F(FolderRunTest, ExcludesAndIncludesChoose) {
  test_support::MakeProjectTree(tree_, /*git=*/true);
  FileList files{tree_};
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  options.include = {"*.c", "*.h", "*.log"};
  options.exclude = {"b/**", ".*"};
  options.all_files = true;
  PrintListings(files, options, device_, warned_);
  EXPECT_EQ(PrintedPaths(device_.Drawing()),
            Under({"Z.c", "a.c", "ignored.log", "untracked.c"}));
  EXPECT_TRUE(warned_.warnings.empty());
}

// unit1.dfm is both a file of the folder and the companion of unit1.pas. It leaves its place among
// the found files and comes once, at the end; lone.dfm has no unit and keeps its place in the
// order.
TEST_F(FolderRunTest, AUnitsFormInTheFolderPrintsOnceAfterTheFiles) {
  FormBuilder body;
  body.Object("TForm1", "Form1").End().End();
  std::filesystem::create_directory(tree_);
  WriteDatedFile(tree_ + "/unit1.pas", "unit Unit1;\n");
  WriteDatedFile(tree_ + "/unit1.dfm", FormResource(body));
  WriteDatedFile(tree_ + "/zz.txt", "z\n");
  WriteDatedFile(tree_ + "/lone.dfm", FormResource(body));  // a form without its unit
  FileList files{tree_};
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  {
    // Lasts for this block alone, so the old value of TMPDIR is back before the checks.
    const ScopedEnv tmpdir("TMPDIR", dir_.path());  // the scratch files go here
    PrintListings(files, options, device_, warned_);
  }
  EXPECT_EQ(files, (FileList{tree_ + "/lone.dfm", tree_ + "/unit1.pas", tree_ + "/zz.txt",
                             tree_ + "/unit1.dfm"}));
  EXPECT_EQ(PrintedPaths(device_.Drawing()),
            Under({"lone.dfm", "unit1.pas", "zz.txt", "unit1.dfm"}));
  // Both forms converted to text, neither skipped as binary.
  const std::string drawing = device_.Drawing();
  // Counts the first line of a converted form, cut to the 18 characters of a column. The search
  // goes on one character after each hit, so the same line is not counted again.
  std::size_t converted = 0;
  for (std::size_t at = drawing.find("\"object Form1: TFor\""); at != std::string::npos;
       at = drawing.find("\"object Form1: TFor\"", at + 1)) {
    ++converted;
  }
  EXPECT_EQ(converted, 2u) << drawing;
  // TPF0 opens a binary form stream; in the log it would mean that raw bytes had been drawn.
  EXPECT_EQ(drawing.find("TPF0"), std::string::npos);
  EXPECT_TRUE(warned_.warnings.empty());
}

// The contents takes page 1 itself, so a.c is on page 2 and b/c.h on pages 3 and 4. Its rows carry
// the first page, the count of pages and the count of lines, for c.h 3, 2 and 9.
TEST_F(FolderRunTest, ContentsNamesFilesByTheirPathInTheFolder) {
  std::filesystem::create_directories(tree_ + "/b");
  WriteDatedFile(tree_ + "/a.c", "a\n");
  WriteDatedFile(tree_ + "/b/c.h", NumberedLines(9));  // 2 pages of 8 lines
  FileList files{tree_};
  RunOptions options;
  options.layout = 1;
  options.duplex = DuplexMode::kOff;
  options.toc = true;
  PrintListings(files, options, device_, warned_);
  const std::string drawing = device_.Drawing();
  EXPECT_NE(drawing.find(Text(0, 20, " page  pages    lines  file") +
                         Text(0, 30, "    2      1        1  a.c") +
                         Text(0, 40, "    3      2        9  b/c.h")),
            std::string::npos)
      << drawing;
  // The contents first, naming the folder as a header shows a path.
  const std::string folder = tree_;
  // The position of the contents header equals that of the first text at 0,0, which puts the
  // contents ahead of the files.
  EXPECT_EQ(drawing.find("text 0,0 \"page 1: contents of " + folder + " @ "),
            drawing.find("text 0,0 "));
}

// The contents header gives the commit and the branch of the work tree, also when what is named is
// a folder inside it or a single file.
TEST_F(FolderRunTest, TheContentsOfAWorkTreeNamesItsHead) {
  test_support::MakeProjectTree(tree_, /*git=*/true);
  const std::string head = HeadHash(tree_);
  // An empty hash would turn the search text below into another one, so the test stops here.
  ASSERT_FALSE(head.empty());
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  options.toc = true;
  for (const std::string& named : {tree_ + "/b", tree_ + "/a.c"}) {
    // The position is compared with the first header in the log, so the pages of the run before
    // have to go.
    device_.ClearLog();
    FileList files{named};
    PrintListings(files, options, device_, warned_);
    const std::string drawing = device_.Drawing();
    EXPECT_EQ(drawing.find("text 0,0 \"page 1: contents of " + named + " at " + head +
                           " (main) @ "),
              drawing.find("text 0,0 "))
        << drawing;
  }
  // Without the revision, as outside git.
  options.revision = false;
  device_.ClearLog();
  FileList files{tree_};
  PrintListings(files, options, device_, warned_);
  const std::string drawing = device_.Drawing();
  EXPECT_EQ(drawing.find("text 0,0 \"page 1: contents of " + tree_ + " @ "),
            drawing.find("text 0,0 "));
}

// A link in the contents goes by the page's place in the output, while a label goes by the page's
// number within its own file. The two differ as soon as blank pages or the order of the sides come
// in, hence one case for each mode.
TEST_F(FolderRunTest, ContentsRowsLinkToFirstPagesAndPagesGoByTheirFiles) {
  std::filesystem::create_directories(tree_ + "/b");
  WriteDatedFile(tree_ + "/a.c", "a\n");
  WriteDatedFile(tree_ + "/b/c.h", NumberedLines(9));  // 2 pages of 8 lines
  // A row's link covers its column's cells, one line high.
  const ListingGeometry geometry = ComputeListingGeometry(device_, 1);
  const std::string box =
      std::to_string(geometry.chars_per_line * geometry.char_width) + "x10";
  struct Case {
    DuplexMode duplex;
    std::string calls;
  };
  // Automatic mode puts a blank back behind the contents and behind a.c, so the files start on
  // pages 3 and 5 instead of 2 and 3. In manual mode the fronts go out first, one a sheet, so the
  // targets are 2 and 3 again. On its backs each file first sets the label 0; c.h then sets 2 for
  // its second page, while contents and a.c have no page 2 and keep the 0.
  const std::vector<Case> cases = {
      // A page a sheet.
      {DuplexMode::kOff,
       "label \"contents\" 1\nlink 0,30 " + box + " to 2\nlink 0,40 " + box +
           " to 3\nnewpage\nlabel \"a.c\" 1\nnewpage\nlabel \"c.h\" 1\nnewpage\n"
           "label \"c.h\" 2\n"},
      // Every file on a sheet of its own, front and back.
      {DuplexMode::kAuto,
       "label \"contents\" 1\nlink 0,30 " + box + " to 3\nlink 0,40 " + box +
           " to 5\nnewpage\nnewpage\nlabel \"a.c\" 1\nnewpage\nnewpage\n"
           "label \"c.h\" 1\nnewpage\nlabel \"c.h\" 2\n"},
      // The fronts first, one a sheet; the backs after the flush.
      {DuplexMode::kManual,
       "label \"contents\" 1\nlink 0,30 " + box + " to 2\nlink 0,40 " + box +
           " to 3\nnewpage\nlabel \"a.c\" 1\nnewpage\nlabel \"c.h\" 1\nnewpage\n"
           "flush\nlabel \"contents\" 0\nnewpage\nlabel \"a.c\" 0\nnewpage\n"
           "label \"c.h\" 0\nlabel \"c.h\" 2\n"},
  };
  for (const Case& c : cases) {
    device_.ClearLog();
    FileList files{tree_};
    RunOptions options;
    options.layout = 1;
    options.duplex = c.duplex;
    options.toc = true;
    PrintListings(files, options, device_, warned_);
    std::string calls;
    for (const std::string& call : device_.Calls()) {
      // Leaves out text and set-up calls, so that the comparison shows just where labels and links
      // fall between the page breaks.
      if (call.rfind("link ", 0) == 0 || call.rfind("label ", 0) == 0 ||
          call == "newpage" || call == "flush") {
        calls += call + "\n";
      }
    }
    EXPECT_EQ(calls, c.calls) << static_cast<int>(c.duplex);
  }
}

// The run tells the device where each file begins, once, on its front and not again on its back.
// The contents belongs to no folder and has an empty one; the files carry their path within the
// folder and the folder beside it.
TEST_F(FolderRunTest, EachFileStartsAtItsFirstFrontUnderItsFolder) {
  std::filesystem::create_directories(tree_ + "/b");
  WriteDatedFile(tree_ + "/a.c", "a\n");
  WriteDatedFile(tree_ + "/b/c.h", NumberedLines(9));  // 2 pages of 8 lines
  FileList files{tree_};
  RunOptions options;
  options.layout = 1;
  options.toc = true;
  options.command = "vekpage -l 1 --toc Project";
  PrintListings(files, options, device_, warned_);
  // Which page each file starts on: the page breaks between the starts; the
  // backs, after the flush, start none.
  std::string starts;
  // Page breaks and the flush are kept so that the place of each start can be seen. After the
  // flush there are two breaks, for the blank backs of contents and a.c, and no start.
  for (const std::string& call : device_.Calls()) {
    if (call.rfind("filestart ", 0) == 0 || call == "newpage" || call == "flush" ||
        call.rfind("description ", 0) == 0 || call.rfind("begindoc ", 0) == 0) {
      starts += call + "\n";
    }
  }
  const std::string folder = "\"" + tree_ + "\"";
  EXPECT_EQ(starts,
            "description \"Project\" \"vekpage -l 1 --toc Project\"\n"
            "begindoc \"\"\n"
            "filestart \"contents\" in \"\"\n"
            "newpage\n"
            "filestart \"a.c\" in " + folder + "\n"
            "newpage\n"
            "filestart \"b/c.h\" in " + folder + "\n"
            "newpage\n"
            "flush\n"
            "newpage\n"
            "newpage\n");
  EXPECT_EQ(device_.FileStarts(), "filestart \"contents\" in \"\"\n"
                                  "filestart \"a.c\" in " + folder + "\n"
                                  "filestart \"b/c.h\" in " + folder + "\n");
}

// The empty folder is told as a warning first, naming it. The list is then empty as well, and that
// is the error which ends the run before BeginDoc.
TEST_F(FolderRunTest, AFolderWithNothingToPrintIsSaid) {
  std::filesystem::create_directory(tree_);
  FileList files{tree_};
  EXPECT_THROW_MSG(PrintListings(files, RunOptions{}, device_, warned_),
                   std::runtime_error, "No file to print");
  EXPECT_EQ(warned_.warnings,
            std::vector<std::string>{tree_ + ": no file to print in this folder"});
  EXPECT_EQ(device_.Drawing(), "");
}

// Named by hand or found, a binary file is left out and the observer hears
// of it once, in list order; the window's observer shows each as a warning.
TEST_F(FolderRunTest, BinaryFilesNamedOrFoundAreLeftOut) {
  std::filesystem::create_directory(tree_);
  // The literal is split because the E after \x7f would be read as one more hexadecimal digit. The
  // length 5 is given so that the zero byte at the end stays in the string.
  const std::string binary("\x7f" "ELF\0", 5);
  const std::string named = WriteDatedFile(dir_ / "tool", binary);
  WriteDatedFile(std::filesystem::path(tree_) / "x.o", binary);
  WriteDatedFile(std::filesystem::path(tree_) / "a.c", "int a;\n");
  // UTF-16 text with its byte-order mark, 2 + 8 = 10 bytes. Half of the letters' bytes are zero,
  // as in a binary file, yet it must be decoded and printed.
  const std::string wide =
      WriteDatedFile(dir_ / "wide.txt", std::string("\xFF\xFE" "w\0i\0d\0e\0", 10));
  struct SkipsObserver : WarnedObserver {
    // Keeps each batch and then passes it to the inherited method, so that what the observer does
    // by default still happens.
    void BinariesSkipped(const std::vector<SkippedBinary>& files) override {
      skips.push_back(files);
      WarnedObserver::BinariesSkipped(files);
    }
    std::vector<std::vector<SkippedBinary>> skips;
  } observer;
  FileList files{named, tree_, wide};
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  EXPECT_EQ(PrintListings(files, options, device_, observer), RunOutcome::kEnded);
  EXPECT_EQ(PrintedPaths(device_.Drawing()),
            (std::vector<std::string>{tree_ + "/a.c", wide}));
  // One batch for the whole run, with the named file and the found one together. It must be there
  // before skips[0] is read.
  ASSERT_EQ(observer.skips.size(), 1u);
  // The flag tells a file named by hand (true) from one found in a folder (false).
  EXPECT_EQ(observer.skips[0], (std::vector<SkippedBinary>{{named, true},
                                                           {tree_ + "/x.o", false}}));
  EXPECT_EQ(observer.warnings,
            (std::vector<std::string>{named + ": skipped, a binary file",
                                      tree_ + "/x.o: skipped, a binary file"}));
  EXPECT_THAT(device_.Drawing(), HasSubstr("\"wide\""));
  // Left with no file, the run fails before the document begins.
  device_.ClearLog();
  // The one named file is left out as binary, which empties the list: the same error as for an
  // empty folder.
  FileList only{named};
  EXPECT_THROW_MSG(PrintListings(only, options, device_, observer), std::runtime_error,
                   "No file to print");
  EXPECT_EQ(device_.Drawing(), "");
}

// A Ctrl-Z with more than line ends after it is told to the observer once
// per file, in the first side's pass, as a warning.
TEST_F(FolderRunTest, ACtrlZThatLeavesTextOutIsAWarning) {
  const std::string z(1, '\x1a');
  FileList files{WriteDatedFile(dir_ / "z.c", "a\r\nb" + z + "rest\r\n"),
                 WriteDatedFile(dir_ / "dos.c", "a\r\n" + z),
                 WriteDatedFile(dir_ / "big.c", z + std::string(1234566, 'x'))};
  for (const DuplexMode duplex : {DuplexMode::kManual, DuplexMode::kOff}) {
    WarnedObserver observer;
    RunOptions options;
    options.duplex = duplex;
    // A copy for each run, because files[0] and files[2] are still needed to build the expected
    // texts.
    FileList listed = files;
    EXPECT_EQ(PrintListings(listed, options, device_, observer), RunOutcome::kEnded);
    EXPECT_EQ(observer.warnings,
              (std::vector<std::string>{
                  files[0] + ": line 2: a Ctrl-Z ends the listing; the 6 bytes after it "
                             "are not printed",
                  files[2] + ": line 1: a Ctrl-Z ends the listing; the 1,234,566 bytes "
                             "after it are not printed"}));
  }
  // Shown, it is no end and no warning.
  WarnedObserver observer;
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  // With the character shown, the listing goes on past it. The expected bytes E2 90 9A are the
  // UTF-8 form of the visible symbol U+241A.
  options.ctrl_z = CtrlZMode::kShow;
  device_.ClearLog();
  FileList listed = files;
  EXPECT_EQ(PrintListings(listed, options, device_, observer), RunOutcome::kEnded);
  EXPECT_TRUE(observer.warnings.empty());
  EXPECT_THAT(device_.Drawing(), HasSubstr("\"b\xE2\x90\x9Arest\""));
}

struct RangeCase {
  const char* name;
  DuplexMode duplex;
  const char* pages;
  const char* order;    // PageOrder of a file of 5 pages and one of 1 page
  const char* widened;  // the warning that the range was widened, "" for none
  const char* b_range;  // the range named in the warning about b.txt; "" for none
};

class RangeTest : public RunTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeTest, OnlyThePagesInRange) {
  const RangeCase& c = GetParam();
  // 16 * 4 + 1 = 65 lines: four full pages and one line on the fifth.
  FileList files{WriteDatedFile(dir_ / "a.txt", NumberedLines(16 * 4 + 1)),
                 WriteDatedFile(dir_ / "b.txt", "b\n")};
  RunOptions options;
  options.duplex = c.duplex;
  options.pages = ParsePageRanges(c.pages);
  WarnedObserver observer;
  EXPECT_EQ(PrintListings(files, options, device_, observer), RunOutcome::kEnded);
  EXPECT_EQ(PageOrder(device_.Drawing()), c.order) << device_.Drawing();
  // The warning about widening belongs to the whole run and comes first; the one about b.txt
  // follows when that file is reached.
  std::vector<std::string> warnings;
  if (*c.widened) warnings.push_back(c.widened);
  if (*c.b_range) {
    warnings.push_back(files[1] + ": 1 page, none of them in the page range " + c.b_range);
  }
  EXPECT_EQ(observer.warnings, warnings);
}

// Page p is on sheet (p + 1) / 2, rounded down. So page 4 is on sheet 2 and page 5 on sheet 3, and
// their pages are 3 to 6. Page 1 widens to 1-2 in the same way, which brings a2 onto the back of
// a1. One-sided, a sheet is a page and nothing is widened.
INSTANTIATE_TEST_SUITE_P(
    Modes, RangeTest,
    ::testing::Values(
        // Widened to sheets 2 and 3: pages 3 to 6 (a has 5).
        RangeCase{"manual", DuplexMode::kManual, "4-5", "a3 a5 flush a4 -",
                  "pages 4-5 (widened to whole sheets: 3-6)",
                  "4-5 (widened to whole sheets: 3-6)"},
        RangeCase{"auto", DuplexMode::kAuto, "4-5", "a3 a4 a5",
                  "pages 4-5 (widened to whole sheets: 3-6)",
                  "4-5 (widened to whole sheets: 3-6)"},
        RangeCase{"off", DuplexMode::kOff, "4-5", "a4 a5", "", "4-5"},
        // Page 1 of both; in manual that is the first side only.
        RangeCase{"manual_first", DuplexMode::kManual, "1", "a1 b1 flush a2 -",
                  "pages 1 (widened to whole sheets: 1-2)", ""},
        RangeCase{"off_list", DuplexMode::kOff, "1,5-", "a1 a5 b1", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A range that lies beyond the single page of the one file, with the text it has in the messages
// after widening.
struct NothingCase {
  const char* name;
  DuplexMode duplex;
  bool toc;
  const char* pages;
  const char* range;  // as the messages give it
};

class NothingToPrintTest : public RunTest,
                           public ::testing::WithParamInterface<NothingCase> {};

// The count of pages is known only after the files have been gone through, so the document is
// begun and then aborted. The warnings still come ahead of the error.
TEST_P(NothingToPrintTest, ARangeBeyondEveryFileFailsAndSendsNothing) {
  const NothingCase& c = GetParam();
  FileList files{WriteDatedFile(dir_ / "a.txt", "a\n")};
  RunOptions options;
  options.duplex = c.duplex;
  options.toc = c.toc;
  options.pages = ParsePageRanges(c.pages);
  WarnedObserver observer;
  EXPECT_THROW_MSG(PrintListings(files, options, device_, observer), ENothingToPrint,
                   std::string("nothing to print: no page of the files is in the page range ") +
                       c.range);
  // Begun, then dropped: no page is sent, no file written.
  EXPECT_EQ(device_.Calls().back(), "abort");
  EXPECT_EQ(std::count(device_.Calls().begin(), device_.Calls().end(), "enddoc"), 0);
  EXPECT_EQ(std::count(device_.Calls().begin(), device_.Calls().end(), "flush"), 0);
  std::vector<std::string> warnings;
  // Widening is told in both modes that print on two sides. For "40-", page 40 is the back of
  // sheet 20, so the range starts at that sheet's front, page 39.
  if (c.duplex != DuplexMode::kOff) warnings.push_back(std::string("pages ") + c.range);
  warnings.push_back(files[0] + ": 1 page, none of them in the page range " + c.range);
  EXPECT_EQ(observer.warnings, warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, NothingToPrintTest,
    ::testing::Values(NothingCase{"off", DuplexMode::kOff, false, "3-", "3-"},
                      // The contents alone is no print of the files.
                      NothingCase{"off_contents", DuplexMode::kOff, true, "3-", "3-"},
                      NothingCase{"manual", DuplexMode::kManual, false, "40-",
                                  "40- (widened to whole sheets: 39-)"},
                      NothingCase{"auto_contents", DuplexMode::kAuto, true, "40-",
                                  "40- (widened to whole sheets: 39-)"}),
    [](const auto& info) { return std::string(info.param.name); });

// 33 lines give three pages, so a.txt needs a blank back before b.txt can start on a sheet of its
// own. b.txt is odd too, but it is the last file.
TEST_F(RunTest, AutoEndsOnAnOddFileWithoutABlankPage) {
  FileList files{WriteDatedFile(dir_ / "a.txt", NumberedLines(33)),
                 WriteDatedFile(dir_ / "b.txt", "b\n")};
  RunOptions options;
  options.duplex = DuplexMode::kAuto;
  PrintListings(files, options, device_, observer_);
  EXPECT_EQ(PageOrder(device_.Drawing()), "a1 a2 a3 - b1");
}

// The refusal comes out of BeginDoc. The sides are already set by then, so that line is in the
// log, but no document is open and there is nothing to abort.
TEST_F(RunTest, PrinterWithoutDuplexRefusesAutoBeforeTheDocument) {
  FileList files{WriteDatedFile(dir_ / "a.txt", "a\n")};
  device_.RefuseTwoSided("lp1");
  RunOptions options;
  options.duplex = DuplexMode::kAuto;
  EXPECT_THAT([&] { PrintListings(files, options, device_, observer_); },
              ::testing::Throws<ETwoSidedUnsupported>(::testing::AllOf(
                  ::testing::Property(&ETwoSidedUnsupported::Queue, "lp1"),
                  ::testing::ResultOf(
                      [](const ETwoSidedUnsupported& e) { return std::string(e.what()); },
                      "lp1 cannot print two-sided"))));
  EXPECT_EQ(device_.Drawing(), "sides two-sided-short-edge\n");
  EXPECT_FALSE(device_.Printing());
  // One-sided, it prints.
  device_.ClearLog();
  options.duplex = DuplexMode::kOff;
  EXPECT_EQ(PrintListings(files, options, device_, observer_), RunOutcome::kEnded);
  // The refused run has left the device set to two-sided, so this time the change to one-sided is
  // logged. The first 28 characters are the two lines, 16 + 12.
  EXPECT_EQ(device_.Drawing().substr(0, 28), "sides one-sided\nbegindoc \"\"\n");
}

// A file of three pages needs two sheets, with pages 1 and 3 on the fronts. Files do not share a
// sheet, so the sum is taken over each file rounded up.
TEST_F(RunTest, PromptCountsTheSheetsOfTheFirstSide) {
  // 1 + 1 + 2 + 1 sheets: one page, two pages, three pages, and an empty file.
  FileList files{WriteDatedFile(dir_ / "a.txt", "a\n"),
                 WriteDatedFile(dir_ / "b.txt", NumberedLines(17)),
                 WriteDatedFile(dir_ / "c.txt", NumberedLines(33)),
                 WriteDatedFile(dir_ / "d.txt", "")};
  PrintListings(files, 2, device_, observer_);
  EXPECT_NE(std::find(observer_.events.begin(), observer_.events.end(),
                      "confirm 5 sheets 5 pages"),
            observer_.events.end());
}

// After the flush there is one break for each blank back, a.txt's and b.txt's, and then page 2 of
// c.txt. A break too many or too few would put that page on the back of another file's sheet.
TEST_F(RunTest, OneNewPageBetweenFilesOfTheSecondSide) {
  const auto a = WriteDatedFile(dir_ / "a.txt", "a\n");
  const auto b = WriteDatedFile(dir_ / "b.txt", "b\n");
  const auto c = WriteDatedFile(dir_ / "c.txt", NumberedLines(17));
  FileList files{a, b, c};
  PrintListings(files, 2, device_, observer_);
  EXPECT_EQ(device_.Drawing(), "begindoc \"\"\n" + Header(1, a) + Text(0, 20, "a") +
                                   "newpage\n" + Header(1, b) + Text(0, 20, "b") +
                                   "newpage\n" + Header(1, c) + PageLines(1, 16, 0) +
                                   "newpage\nflush\nnewpage\nnewpage\n" + Header(2, c) +
                                   Text(0, 20, "line 17") + "enddoc\n");
}

TEST_F(RunTest, OnePageFilesEndAfterTheFirstSide) {
  // Every back would be blank: no prompt, no flush, no second job.
  const auto a = WriteDatedFile(dir_ / "a.txt", "a\n");
  const auto b = WriteDatedFile(dir_ / "b.txt", "");
  // 16 lines fill the page exactly and must not open a second one, or the run would have a second
  // side.
  const auto c = WriteDatedFile(dir_ / "c.txt", NumberedLines(16));
  FileList files{a, b, c};
  EXPECT_EQ(PrintListings(files, 2, device_, observer_), RunOutcome::kEnded);
  EXPECT_EQ(device_.Drawing(), "begindoc \"\"\n" + Header(1, a) + Text(0, 20, "a") +
                                   "newpage\n" + Header(1, b) + "newpage\n" +
                                   Header(1, c) + PageLines(1, 16, 0) + "enddoc\n");
  EXPECT_EQ(std::count(observer_.events.begin(), observer_.events.end(),
                       "note every file has one page: there is no second side "
                       "to print"),
            1);
  // Counted by the start of the event, because the numbers of sheets and pages follow in the same
  // line.
  EXPECT_EQ(
      std::count_if(observer_.events.begin(), observer_.events.end(),
                    [](const std::string& e) { return e.rfind("confirm", 0) == 0; }),
      0);
}

TEST_F(RunTest, EmptyFileKeepsTheSidesInStep) {
  const auto empty = WriteDatedFile(dir_ / "empty.txt", "");
  const auto b = WriteDatedFile(dir_ / "b.txt", NumberedLines(17));
  FileList files{empty, b};
  PrintListings(files, 2, device_, observer_);
  // First side: empty's sheet, b's sheet, then the open page; second side: the
  // back of empty's sheet (blank), then the back of b's sheet.
  const std::string b_page1 = Header(1, b) + PageLines(1, 16, 0);
  EXPECT_EQ(device_.Drawing(), "begindoc \"\"\n" + Header(1, empty) + "newpage\n" +
                                   b_page1 + "newpage\nflush\nnewpage\n" + Header(2, b) +
                                   Text(0, 20, "line 17") + "enddoc\n");
}

// By the time of the question the fronts have been flushed; a Cancel aborts what is left of the
// document and is an outcome, not an error. The same device must then take a new document.
TEST_F(RunTest, CancelDiscardsTheDocumentAndTheNextRunWorks) {
  const auto a = WriteDatedFile(dir_ / "a.txt", NumberedLines(17));
  FileList files{a};
  observer_.answer = false;
  EXPECT_EQ(PrintListings(files, 2, device_, observer_), RunOutcome::kDiscarded);
  const std::string drawing = device_.Drawing();
  EXPECT_NE(drawing.find("newpage\nflush\nabort\n"), std::string::npos) << drawing;
  EXPECT_EQ(drawing.find("enddoc"), std::string::npos);
  EXPECT_EQ(drawing.substr(drawing.size() - 6), "abort\n");
  EXPECT_FALSE(device_.Printing());

  device_.ClearLog();
  observer_.answer = true;
  EXPECT_EQ(PrintListings(files, 2, device_, observer_), RunOutcome::kEnded);
  EXPECT_EQ(device_.Calls().back(), "enddoc");
}

TEST_F(RunTest, FlushComesBeforeThePrompt) {
  FileList files{WriteDatedFile(dir_ / "a.txt", NumberedLines(17))};
  // A local observer that looks at the device from within the prompt, since the log read after the
  // run could not tell what had been done at that moment.
  class Checking : public RecordingObserver {
   public:
    explicit Checking(RecordingDevice& device) : device_(device) {}
    bool ConfirmSecondSide(const SecondSideRequest&) override {
      // The flush has to be the last call here: the fronts must come out of the printer before
      // anyone can turn them over.
      last_call = device_.Calls().back();
      printing = device_.Printing();
      return true;
    }
    std::string last_call;
    bool printing = false;

   private:
    RecordingDevice& device_;
  } checking(device_);
  PrintListings(files, 2, device_, checking);
  EXPECT_EQ(checking.last_call, "flush");
  // The document is still open during the prompt, as both sides belong to it.
  EXPECT_TRUE(checking.printing);
}

// A point at which the user stops the run, given as the index of the Progress call, with the event
// logged by that call.
struct StopCase {
  const char* name;
  int stop_at;  // index of the Progress call that answers false
  const char* last_event;
};

class ProgressStopTest : public RunTest,
                         public ::testing::WithParamInterface<StopCase> {};

// Each stop must end in an abort and leave the device ready. The event of the stopping call is the
// last one, so the run reports nothing more after the answer false.
TEST_P(ProgressStopTest, StoppingDiscardsAndTheNextRunWorks) {
  const auto a = WriteDatedFile(dir_ / "a.txt", NumberedLines(17));
  const auto b = WriteDatedFile(dir_ / "b.txt", "b\n");
  FileList files{a, b};
  observer_.stop_after_progress = GetParam().stop_at;
  EXPECT_EQ(PrintListings(files, 2, device_, observer_), RunOutcome::kDiscarded);
  EXPECT_EQ(device_.Calls().back(), "abort");
  EXPECT_FALSE(device_.Printing());
  EXPECT_EQ(observer_.events.back(), GetParam().last_event);

  // A new observer has its counter at 0 and no stopping point, so the second run goes through.
  RecordingObserver fresh;
  EXPECT_EQ(PrintListings(files, 2, device_, fresh), RunOutcome::kEnded);
  EXPECT_EQ(device_.Calls().back(), "enddoc");
}

// For a.txt with two pages and b.txt with one, the calls are: 0 to 2 for a's pages 0, 1 and 2,
// then 3 and 4 for b, then 5 and 6 for a's pages 0 and 1 on the second side. Call 6 thus stops in
// the second side, after the flush.
INSTANTIATE_TEST_SUITE_P(
    Points, ProgressStopTest,
    ::testing::Values(StopCase{"BeforeTheFirstFile", 0, "progress 0/2 a.txt first 0"},
                      StopCase{"AfterAPage", 1, "progress 0/2 a.txt first 1"},
                      StopCase{"BeforeTheSecondFile", 3, "progress 1/2 b.txt first 0"},
                      StopCase{"InTheSecondSide", 6, "progress 0/2 a.txt second 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunTest, FileRemovedMidPassLeavesNoDocumentOpen) {
  const auto a = WriteDatedFile(dir_ / "a.txt", "a\n");
  const auto b = WriteDatedFile(dir_ / "b.txt", "b\n");
  const auto c = WriteDatedFile(dir_ / "c.txt", "c\n");
  // Every file is there when the run checks them, and b goes before its pass.
  observer_.on_progress = [&b](const PrintProgress& p) {
    // Index 1 is announced before b.txt is opened, so the file has passed the checks and is gone
    // when its pass begins.
    if (p.file_index == 1) ::unlink(b.c_str());
  };
  FileList files{a, b, c};
  EXPECT_THROW_MSG(PrintListings(files, 2, device_, observer_), EInputFile,
                   b + ": No such file or directory (it was removed during the run)");
  EXPECT_FALSE(device_.Printing());
  EXPECT_EQ(device_.Calls().back(), "abort");
  EXPECT_EQ(observer_.events.back(), "progress 1/3 b.txt first 0");
  // The run stops at the file that failed and does not go on to c.txt.
  EXPECT_EQ(device_.Drawing().find("c.txt"), std::string::npos);

  FileList good{a, c};
  RecordingObserver fresh;
  EXPECT_EQ(PrintListings(good, 2, device_, fresh), RunOutcome::kEnded);
}

TEST_F(RunTest, FileThatCannotBeOpenedMidPass) {
  const auto a = WriteDatedFile(dir_ / "a.txt", "a\n");
  // A socket can be dated but not opened for reading; it takes the file's
  // place after the checks, before its pass.
  const auto socket_path = WriteDatedFile(dir_ / "sock", "s\n");
  // Stays -1 until the hook has made the socket; it serves as the mark that the exchange is done
  // and as proof after the run that it took place.
  int fd = -1;
  observer_.on_progress = [&](const PrintProgress& p) {
    // Waits for the second file and does its work once, since a second bind to the same path would
    // not succeed.
    if (p.file_index != 1 || fd >= 0) return;
    ::unlink(socket_path.c_str());
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The + 1 copies the terminating zero too. The path must therefore be shorter than sun_path,
    // which is asserted below before the run that calls this hook.
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  };
  ASSERT_LT(socket_path.size(), sizeof(sockaddr_un{}.sun_path));
  FileList files{a, socket_path, a};
  // Opening a socket as a file fails with ENXIO, which is 6 on Linux, hence the number in the
  // message.
  EXPECT_THROW_MSG(PrintListings(files, 2, device_, observer_), EInOutError,
                   "I/O error 6");
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_FALSE(device_.Printing());
  EXPECT_EQ(device_.Calls().back(), "abort");
  // The file before it was printed, nothing of the one after.
  EXPECT_EQ(device_.Drawing(),
            "begindoc \"\"\n" + Header(1, a) + Text(0, 20, "a") + "newpage\nabort\n");
}

TEST_F(RunTest, ReadFailureMidPassLeavesNoDocumentOpen) {
  // The process's own memory file can be dated and opened, but reading it
  // from offset 0 fails.
  const std::string mem = "/proc/self/mem";
  struct stat st;
  // Systems without this file skip the test instead of failing it.
  if (::stat(mem.c_str(), &st) != 0) GTEST_SKIP() << "no " << mem;
  const auto a = WriteDatedFile(dir_ / "a.txt", "a\n");
  FileList files{a, mem};
  // Checks the type and not the text, unlike the case of the failed open above.
  EXPECT_THROW(PrintListings(files, 2, device_, observer_), EInOutError);
  EXPECT_FALSE(device_.Printing());
  EXPECT_EQ(device_.Calls().back(), "abort");
  FileList good{a};
  RecordingObserver fresh;
  EXPECT_EQ(PrintListings(good, 2, device_, fresh), RunOutcome::kEnded);
}

// `op` is the name of the device call that is to fail once.
struct PrinterFailureCase {
  const char* name;
  const char* op;
};

class PrinterFailureTest : public RunTest,
                           public ::testing::WithParamInterface<PrinterFailureCase> {};

// a.txt has 17 lines so that there is a second side; without one the run would not flush, and the
// "Flush" case would have nothing to fail.
TEST_P(PrinterFailureTest, LeavesNoDocumentOpen) {
  const auto a = WriteDatedFile(dir_ / "a.txt", NumberedLines(17));
  const auto b = WriteDatedFile(dir_ / "b.txt", "b\n");
  FileList files{a, b};
  device_.FailNext(GetParam().op, "The printer went away");
  EXPECT_THROW_MSG(PrintListings(files, 2, device_, observer_), EPrinter,
                   "The printer went away");
  EXPECT_FALSE(device_.Printing());
  EXPECT_EQ(device_.Drawing().find("enddoc"), std::string::npos);
  // The abort is the last call, so nothing is drawn or ended after the failure.
  EXPECT_EQ(device_.Calls().back(), "abort");

  device_.ClearLog();
  RecordingObserver fresh;
  // The failure was armed for one call, so the same device now prints the same files to the end.
  EXPECT_EQ(PrintListings(files, 2, device_, fresh), RunOutcome::kEnded);
  EXPECT_EQ(device_.Calls().back(), "enddoc");
}

INSTANTIATE_TEST_SUITE_P(Operations, PrinterFailureTest,
                         ::testing::Values(PrinterFailureCase{"Text", "text"},
                                           PrinterFailureCase{"NewPage", "newpage"},
                                           PrinterFailureCase{"Flush", "flush"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The abort that cleans up after the first failure fails too. The caller must hear of the first,
// which is the cause, and the device must not be left printing even so.
TEST_F(RunTest, FailureOfAbortDoesNotHideTheFirstError) {
  FileList files{WriteDatedFile(dir_ / "a.txt", "a\n")};
  device_.FailNext("text", "First failure");
  device_.FailNext("abort", "Second failure");
  EXPECT_THROW_MSG(PrintListings(files, 2, device_, observer_), EPrinter,
                   "First failure");
  EXPECT_FALSE(device_.Printing());
  RecordingObserver fresh;
  EXPECT_EQ(PrintListings(files, 2, device_, fresh), RunOutcome::kEnded);
}

// When the pages are done, a failure of EndDoc itself is the first error and reaches the caller; a
// run that reported kEnded here would hide it.
TEST_F(RunTest, FailureOfEndDocIsReported) {
  FileList files{WriteDatedFile(dir_ / "a.txt", "a\n")};
  device_.FailNext("enddoc", "Cannot finish");
  EXPECT_THROW_MSG(PrintListings(files, 2, device_, observer_), EPrinter,
                   "Cannot finish");
  EXPECT_FALSE(device_.Printing());
}

// An observer that cannot ask for the second side says so before the flush. No page is sent then,
// and no half-printed stack of fronts is left behind.
TEST_F(RunTest, SecondSideRefusedBeforeTheFirstIsSent) {
  FileList files{WriteDatedFile(dir_ / "a.txt", NumberedLines(17))};
  observer_.refuse_second_side = true;
  EXPECT_THROW(PrintListings(files, 2, device_, observer_), std::runtime_error);
  EXPECT_FALSE(device_.Printing());
  const std::string drawing = device_.Drawing();
  EXPECT_EQ(drawing.find("flush"), std::string::npos) << drawing;
  EXPECT_EQ(drawing.substr(drawing.size() - 6), "abort\n");
  // Not asked at all when there is no second side.
  device_.ClearLog();
  observer_.events.clear();
  FileList one_page{WriteDatedFile(dir_ / "b.txt", "b\n")};
  // The observer still refuses, yet the run ends well, because with a single page it is not asked.
  EXPECT_EQ(PrintListings(one_page, 2, device_, observer_), RunOutcome::kEnded);
  EXPECT_EQ(
      std::count(observer_.events.begin(), observer_.events.end(), "follows 1 sheets"),
      0);
}

// Here the failure comes later than in the refusal above, from the prompt itself, when the fronts
// have been flushed. It is still handled like any other error: abort, then the exception goes on.
TEST_F(RunTest, PromptFailureAbortsTheDocument) {
  FileList files{WriteDatedFile(dir_ / "a.txt", NumberedLines(17))};
  class Throwing : public RecordingObserver {
   public:
    bool ConfirmSecondSide(const SecondSideRequest&) override {
      throw std::runtime_error("No terminal");
    }
  } throwing;
  EXPECT_THROW(PrintListings(files, 2, device_, throwing), std::runtime_error);
  EXPECT_FALSE(device_.Printing());
  EXPECT_EQ(device_.Calls().back(), "abort");
}

// The document was opened by someone else before the run. The run must fail without an abort,
// because that would throw away a document it did not begin.
TEST_F(RunTest, OpenDocumentIsLeftAlone) {
  FileList files{WriteDatedFile(dir_ / "a.txt", "a\n")};
  device_.BeginDoc();
  EXPECT_THROW_MSG(PrintListings(files, 2, device_, observer_), EPrinter,
                   "Printing in progress");
  EXPECT_TRUE(device_.Printing());
  EXPECT_EQ(device_.Drawing(), "begindoc \"\"\n");
}

TEST_F(RunTest, RunDoesNotSetTheTitle) {
  FileList files{WriteDatedFile(dir_ / "a.txt", "a\n")};
  PrintListings(files, 2, device_, observer_);
  // rfind with position 0 tests whether the call starts with "title".
  for (const auto& call : device_.Calls()) EXPECT_NE(call.rfind("title", 0), 0u) << call;
}

TEST_F(RunTest, CompanionFormIsConvertedAndPrintedUnderItsOwnName) {
  // The scratch file goes to this test's own folder.
  std::optional<ScopedEnv> tmpdir;
  tmpdir.emplace("TMPDIR", dir_.path());

  const auto unit = WriteDatedFile(dir_ / "unit1.pas", "unit Unit1;\n");
  FormBuilder body;
  body.Object("TForm1", "Form1").Property("Left").Int16(10).End().End();
  const auto form = WriteDatedFile(dir_ / "unit1.DFM", FormResource(body),
                                   LocalTime(2001, 2, 3, 0, 0, 0));
  FileList files{unit};
  const RunOutcome outcome = PrintListings(files, 2, device_, observer_);
  tmpdir.reset();
  EXPECT_EQ(outcome, RunOutcome::kEnded);
  EXPECT_EQ(files, (FileList{unit, form}));
  // The date is the form's own, 2/3/01, and the path is that of the binary file; the converted
  // text in the scratch folder shows up in neither.
  const std::string form_header = Text(0, 0, "page 1: " + form + " @ 2/3/01");
  EXPECT_EQ(device_.Drawing(), "begindoc \"\"\n" + Header(1, unit) +
                                   Text(0, 20, "unit Unit1;") + "newpage\n" +
                                   form_header + Text(0, 20, "object Form1: TFor") +
                                   Text(0, 30, "  Left = 10") + Text(0, 40, "end") +
                                   "enddoc\n");  // one page each: no second side
}

// Both files are committed, so git can answer for them. The form prints as converted text, whose
// lines are not those of the file git knows, so it gets a warning instead of bars; the unit gets
// none.
TEST_F(RunTest, WithChangeBarsAConvertedFormSaysItHasNone) {
  std::optional<ScopedEnv> tmpdir;
  tmpdir.emplace("TMPDIR", dir_.path());
  const std::string repo = dir_ / "repo";
  std::filesystem::create_directories(repo);
  const auto unit = WriteDatedFile(repo + "/unit1.pas", "unit Unit1;\n");
  FormBuilder body;
  body.Object("TForm1", "Form1").End().End();
  const auto form = WriteDatedFile(repo + "/unit1.dfm", FormResource(body));
  test_support::Git(repo, {"init", "-q"});
  test_support::Git(repo, {"add", "."});
  test_support::Git(repo, {"commit", "-q", "-m", "first"});
  FileList files{unit};
  RunOptions options;
  options.changes = "HEAD";
  WarnedObserver warned;
  EXPECT_EQ(PrintListings(files, options, device_, warned), RunOutcome::kEnded);
  tmpdir.reset();
  EXPECT_EQ(warned.warnings, std::vector<std::string>{
                                 form + ": a form's converted text; printed without change bars"});
}

// Each case is a folder holding the unit U.pas and the entries `forms` (a
// name ending in "/" is a folder); `chosen` is the companion found, "" none.
struct CompanionCase {
  std::vector<std::string> forms;
  std::string chosen;
};

class CompanionLookupTest : public RunTest,
                            public ::testing::WithParamInterface<CompanionCase> {};

// Checks the search by itself first and then a whole run, so that the form which is found is also
// the one that is converted and named in the header.
TEST_P(CompanionLookupTest, FoundInAnyLetterCaseAndConverted) {
  const CompanionCase& c = GetParam();
  // A folder apart from dir_, so that scratch files do not lie beside the forms being looked up.
  TempDir scratch;
  std::optional<ScopedEnv> tmpdir;
  tmpdir.emplace("TMPDIR", scratch.path());
  // Taken away so that TMPDIR alone decides where scratch files go.
  const ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);

  const auto unit = WriteDatedFile(dir_ / "U.pas", "unit U;\n");
  for (const std::string& name : c.forms) {
    if (name.back() == '/') {
      // mkdir gets the name without the slash that marks a folder in the table.
      ASSERT_EQ(::mkdir((dir_ / name.substr(0, name.size() - 1)).c_str(), 0700), 0);
      continue;
    }
    FormBuilder body;
    // The object is named after the first five characters of its file, "U.dfm" or "U.DFM". Two
    // forms in one folder then differ in their text, and the drawing shows which of them was
    // converted.
    body.Object("TForm1", name.substr(0, 5)).End().End();
    WriteDatedFile(dir_ / name, FormResource(body));
  }
  EXPECT_EQ(FindCompanionForm(unit).value_or(""),
            c.chosen.empty() ? "" : dir_ / c.chosen);

  FileList files{unit};
  PrintListings(files, 2, device_, observer_);
  tmpdir.reset();
  if (c.chosen.empty()) {
    // Without a companion the list is unchanged, and there is no form to look for in the drawing.
    EXPECT_EQ(files, FileList{unit});
    return;
  }
  EXPECT_EQ(files, (FileList{unit, dir_ / c.chosen}));
  // The form's own text, so the one chosen was converted, under its name.
  const std::string drawing = device_.Drawing();
  // (cut to the 18 characters of the test page's column)
  EXPECT_NE(drawing.find(Text(0, 20, "object " + c.chosen.substr(0, 5) + ": TFor")),
            std::string::npos)
      << drawing;
  EXPECT_NE(drawing.find(": " + dir_ / c.chosen + " @ "), std::string::npos);
}

// Where several spellings fit, the choices agree with byte order, capitals first: U.DFM before
// U.dfm, and U.Dfm before U.dfm. A .dfm goes before an .xfm even when its stem is spelled
// differently from the unit's, as u.dfm does before U.XFM. A folder is passed over in favour of
// the next match, and longer suffixes or stems do not match.
INSTANTIATE_TEST_SUITE_P(Companions, CompanionLookupTest,
                         ::testing::Values(CompanionCase{{"U.dfm"}, "U.dfm"},
                                           CompanionCase{{"U.DFM"}, "U.DFM"},
                                           CompanionCase{{"U.Dfm"}, "U.Dfm"},
                                           CompanionCase{{"U.dfm", "U.DFM"}, "U.DFM"},
                                           CompanionCase{{"U.Dfm", "U.dfm"}, "U.Dfm"},
                                           CompanionCase{{"u.DFM"}, "u.DFM"},
                                           CompanionCase{{"u.dfm", "u.DFM"}, "u.DFM"},
                                           CompanionCase{{"U.dfm/"}, ""},
                                           CompanionCase{{"U.DFM/", "U.dfm"}, "U.dfm"},
                                           CompanionCase{{"U.dfm.bak", "UU.DFM"}, ""},
                                           CompanionCase{{}, ""},
                                           // The cross-platform designer's forms.
                                           CompanionCase{{"U.xfm"}, "U.xfm"},
                                           CompanionCase{{"U.XFM"}, "U.XFM"},
                                           CompanionCase{{"u.Xfm"}, "u.Xfm"},
                                           CompanionCase{{"U.xfm", "U.dfm"}, "U.dfm"},
                                           CompanionCase{{"U.XFM", "u.dfm"}, "u.dfm"},
                                           CompanionCase{{"u.xfm", "U.XFM"}, "U.XFM"},
                                           CompanionCase{{"U.xfm.bak"}, ""}));

// The content decides how a form is printed, and neither the suffix's letter case nor the fact
// that it was named by hand does. Each of the two forms has the name that a rule by spelling would
// get wrong.
TEST_F(RunTest, HandPickedFormsAreJudgedByWhatTheyHold) {
  TempDir scratch;
  const ScopedEnv tmpdir("TMPDIR", scratch.path());
  const ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);
  FormBuilder body;
  body.Object("TForm1", "Form1").End().End();
  // Binary in small letters: converted, as one in capitals is.
  const auto form = WriteDatedFile(dir_ / "u.dfm", FormResource(body));
  // Stored as text, under a name in capitals: printed as it stands.
  const auto text =
      WriteDatedFile(dir_ / "T.DFM", "\xEF\xBB\xBFobject Form2: TForm2\nend\n");
  FileList files{form, text};
  PrintListings(files, 2, device_, observer_);
  EXPECT_EQ(files, (FileList{form, text}));
  const std::string drawing = device_.Drawing();
  EXPECT_EQ(drawing.find("TPF0"), std::string::npos) << drawing;
  EXPECT_NE(drawing.find(Text(0, 20, "object Form1: TFor")), std::string::npos)
      << drawing;
  // Printed as stored, but for its byte-order mark: the first line begins
  // with the form's own text.
  EXPECT_NE(drawing.find(Text(0, 20, "object Form2: TFor")), std::string::npos) << drawing;
  EXPECT_EQ(drawing.find("\xEF\xBB\xBF"), std::string::npos) << drawing;
  EXPECT_NE(drawing.find(Header(1, text)), std::string::npos) << drawing;
  // The note is given once for the text form and not at all for the converted one.
  EXPECT_EQ(std::count(observer_.events.begin(), observer_.events.end(),
                       "note " + text + ": a text form, printed as stored"),
            1);
  EXPECT_EQ(std::count(observer_.events.begin(), observer_.events.end(),
                       "note " + form + ": a text form, printed as stored"),
            0);
}

TEST_F(RunTest, ATextCompanionPrintsAsStoredAfterTheUnits) {
  const auto unit = WriteDatedFile(dir_ / "Unit1.pas", "unit Unit1;\n");
  // The blank line and the indent in front of the first word must not keep it from being taken for
  // text, and "inherited" opens a form as "object" does. Both are printed as they stand, the
  // second line cut to 18 characters.
  const auto form =
      WriteDatedFile(dir_ / "Unit1.dfm", "\n  inherited Form1: TForm1\nend\n",
                     LocalTime(2001, 2, 3, 0, 0, 0));
  // No scratch folder can be made here: a text form needs none.
  const ScopedEnv tmpdir("TMPDIR", dir_ / "missing");
  const ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);
  FileList files{unit};
  EXPECT_EQ(PrintListings(files, 2, device_, observer_), RunOutcome::kEnded);
  EXPECT_EQ(files, (FileList{unit, form}));
  EXPECT_EQ(device_.Drawing(), "begindoc \"\"\n" + Header(1, unit) +
                                   Text(0, 20, "unit Unit1;") + "newpage\n" +
                                   Text(0, 0, "page 1: " + form + " @ 2/3/01") +
                                   Text(0, 20, "") + Text(0, 30, "  inherited Form1:") +
                                   Text(0, 40, "end") + "enddoc\n");
  // The run has not created the folder either.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// Text and binary companions go the same way through the list: behind all units, in the units'
// order, whatever the case of their suffix. The text one is drawn directly and the others after
// conversion, with no warning for any of them.
TEST_F(FolderRunTest, TextAndBinaryFormsMixedPrintEveryFormReadable) {
  TempDir scratch;
  const ScopedEnv tmpdir("TMPDIR", scratch.path());
  const ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);
  std::filesystem::create_directory(tree_);
  FormBuilder two;
  two.Object("TForm2", "Form2").End().End();
  FormBuilder three;
  three.Object("TForm3", "Form3").End().End();
  for (const char* unit : {"Unit1", "Unit2", "unit3"}) {
    WriteDatedFile(tree_ + "/" + unit + ".pas", std::string("unit ") + unit + ";\n");
  }
  WriteDatedFile(tree_ + "/Unit1.dfm", "object Form1: TForm1\nend\n");
  WriteDatedFile(tree_ + "/Unit2.DFM", FormResource(two));
  WriteDatedFile(tree_ + "/unit3.dfm", FormResource(three));
  FileList files{tree_};
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  PrintListings(files, options, device_, warned_);
  EXPECT_EQ(PrintedPaths(device_.Drawing()),
            Under({"Unit1.pas", "Unit2.pas", "unit3.pas", "Unit1.dfm", "Unit2.DFM",
                   "unit3.dfm"}));
  const std::string drawing = device_.Drawing();
  for (const char* line :
       {"object Form1: TFor", "object Form2: TFor", "object Form3: TFor"}) {
    EXPECT_NE(drawing.find(Text(0, 20, line)), std::string::npos) << line << drawing;
  }
  EXPECT_EQ(drawing.find("TPF0"), std::string::npos);
  EXPECT_TRUE(warned_.warnings.empty());
}

TEST_F(FolderRunTest, GlobsChooseCompanionFormsAsAnyFile) {
  TempDir scratch;
  const ScopedEnv tmpdir("TMPDIR", scratch.path());
  const ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);
  std::filesystem::create_directory(tree_);
  std::filesystem::create_directory(tree_ + "/sub");
  FormBuilder body;
  body.Object("TForm1", "Form1").End().End();
  for (const char* unit : {"Unit1", "sub/Unit2"}) {
    WriteDatedFile(tree_ + "/" + unit + ".pas", "unit x;\n");
  }
  WriteDatedFile(tree_ + "/Unit1.dfm", FormResource(body));
  WriteDatedFile(tree_ + "/sub/Unit2.DFM", "object Form2: TForm2\nend\n");
  // Each call has a device of its own, so the paths come from that run alone, and takes the list
  // by value because the run changes it.
  const auto printed = [&](std::vector<std::string> exclude,
                           std::vector<std::string> include, FileList files) {
    RunOptions options;
    options.duplex = DuplexMode::kOff;
    options.exclude = std::move(exclude);
    options.include = std::move(include);
    RecordingDevice device;
    PrintListings(files, options, device, warned_);
    return PrintedPaths(device.Drawing());
  };
  // Patterns tell case apart: *.dfm drops Unit1.dfm and leaves Unit2.DFM. A pattern without a
  // slash also reaches into subfolders, as the next check shows by dropping sub/Unit2.DFM with
  // *.DFM.
  EXPECT_EQ(printed({"*.dfm"}, {}, {tree_}), Under({"Unit1.pas", "sub/Unit2.pas",
                                                    "sub/Unit2.DFM"}));
  EXPECT_EQ(printed({"*.dfm", "*.DFM"}, {}, {tree_}),
            Under({"Unit1.pas", "sub/Unit2.pas"}));
  // By the path relative to the folder, as the contents shows it.
  EXPECT_EQ(printed({"sub/*.DFM"}, {}, {tree_}),
            Under({"Unit1.pas", "sub/Unit2.pas", "Unit1.dfm"}));
  EXPECT_EQ(printed({}, {"sub/**"}, {tree_}), Under({"sub/Unit2.pas", "sub/Unit2.DFM"}));
  EXPECT_EQ(printed({}, {"*.pas"}, {tree_}), Under({"Unit1.pas", "sub/Unit2.pas"}));
  // A unit named by itself: its form by the name as the list gives it.
  EXPECT_EQ(printed({"*.dfm"}, {}, {tree_ + "/Unit1.pas"}), Under({"Unit1.pas"}));
  EXPECT_EQ(printed({}, {}, {tree_ + "/Unit1.pas"}), Under({"Unit1.pas", "Unit1.dfm"}));
}

// The other form suffix goes through the same steps as .dfm: as a companion, as a form found
// alone, in mixed letter case, and stored as text. Only the last gets the note about printing as
// stored.
TEST_F(FolderRunTest, BinaryCrossPlatformFormsAreConverted) {
  TempDir scratch;
  const ScopedEnv tmpdir("TMPDIR", scratch.path());
  const ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);
  std::filesystem::create_directory(tree_);
  FormBuilder one;
  one.Object("TForm1", "Form1").End().End();
  FormBuilder two;
  two.Object("TForm2", "Form2").End().End();
  FormBuilder three;
  three.Object("TForm3", "Form3").End().End();
  WriteDatedFile(tree_ + "/Unit1.pas", "unit Unit1;\n");
  WriteDatedFile(tree_ + "/Unit1.xfm", FormResource(one));     // a companion
  WriteDatedFile(tree_ + "/Main.XFM", FormResource(two));      // found alone
  WriteDatedFile(tree_ + "/Other.Xfm", FormResource(three));   // any letter case
  WriteDatedFile(tree_ + "/Text.xfm", "object Form4: TForm4\nend\n");
  FileList files{tree_};
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  PrintListings(files, options, device_, warned_);
  EXPECT_EQ(PrintedPaths(device_.Drawing()),
            Under({"Main.XFM", "Other.Xfm", "Text.xfm", "Unit1.pas", "Unit1.xfm"}));
  const std::string drawing = device_.Drawing();
  for (const char* line : {"object Form1: TFor", "object Form2: TFor", "object Form3: TFor",
                           "object Form4: TFor"}) {
    EXPECT_NE(drawing.find(Text(0, 20, line)), std::string::npos) << line << drawing;
  }
  EXPECT_EQ(drawing.find("TPF0"), std::string::npos);
  EXPECT_TRUE(warned_.warnings.empty());
  EXPECT_EQ(std::count(warned_.events.begin(), warned_.events.end(),
                       "note " + tree_ + "/Text.xfm: a text form, printed as stored"),
            1);

  // Named by hand, in small letters too.
  RecordingDevice named;
  FileList hand{tree_ + "/Other.Xfm"};
  PrintListings(hand, options, named, warned_);
  // This device has default metrics, not the small test page, so the line may be cut elsewhere;
  // the search text therefore has no closing quote.
  EXPECT_NE(named.Drawing().find("\"object Form3: TFor"), std::string::npos)
      << named.Drawing();
  EXPECT_EQ(named.Drawing().find("TPF0"), std::string::npos);
}

// One link leads to a real file in another folder, the other to nothing. Neither is followed or
// counted as an error; the run prints the rest and says why each was left out.
TEST_F(FolderRunTest, LinksTheWalkLeavesOutAreNotes) {
  std::filesystem::create_directory(tree_);
  TempDir outside;
  const std::string secret = WriteDatedFile(outside / "secret.c", "secret\n");
  WriteDatedFile(tree_ + "/a.c", "a\n");
  std::filesystem::create_symlink(secret, tree_ + "/outside.c");
  std::filesystem::create_symlink(tree_ + "/missing.c", tree_ + "/dangling.c");
  FileList files{tree_};
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  PrintListings(files, options, device_, warned_);
  EXPECT_EQ(PrintedPaths(device_.Drawing()), Under({"a.c"}));
  const auto noted = [&](const std::string& text) {
    return std::count(warned_.events.begin(), warned_.events.end(), "note " + text);
  };
  EXPECT_EQ(noted(tree_ + "/dangling.c: a symbolic link that leads nowhere, left out"), 1);
  EXPECT_EQ(noted(tree_ + "/outside.c: a symbolic link to a file outside the folder, "
                          "left out"),
            1);
  // Notes, not warnings: said under -v only.
  EXPECT_TRUE(warned_.warnings.empty());
}

// Where the broken form is: named, a unit's companion, or found in a folder.
enum class BrokenWhere { kNamed, kCompanion, kFolder };

// The same check for the three ways a form can enter a run, since each reaches the list by a
// different step.
class BrokenFormTest : public FolderRunTest,
                       public ::testing::WithParamInterface<BrokenWhere> {};

TEST_P(BrokenFormTest, StopsTheRunBeforeAnyPageAndIsNamed) {
  TempDir scratch;
  const ScopedEnv tmpdir("TMPDIR", scratch.path());
  const ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);
  std::filesystem::create_directory(tree_);
  FormBuilder good;
  good.Object("TForm1", "Form1").End().End();
  FileList files;
  // Fifty good forms surround the broken one, so the run has plenty to print before it. An error
  // that came up only when the form's turn came would show in the drawing.
  for (int i = 0; i < 50; ++i) {
    const std::string name = tree_ + "/good" + std::to_string(i);
    files.push_back(WriteDatedFile(name + ".pas", "unit good;\n"));
    WriteDatedFile(name + ".DFM", FormResource(good));
  }
  // A binary form cut short inside its object: the header reads, the rest not.
  const std::string cut = FormResource(good).substr(0, FormResource(good).size() - 3);
  std::string broken;
  switch (GetParam()) {
    case BrokenWhere::kNamed:
      broken = WriteDatedFile(tree_ + "/Broken.DFM", "neither text nor a form\n");
      // Put in the middle of the list, so that neither the first nor the last check alone would
      // find it.
      files.insert(files.begin() + 25, broken);
      break;
    case BrokenWhere::kCompanion:
      files.insert(files.begin() + 25, WriteDatedFile(tree_ + "/b.pas", "unit b;\n"));
      broken = WriteDatedFile(tree_ + "/b.dfm", cut);
      break;
    case BrokenWhere::kFolder:
      broken = WriteDatedFile(tree_ + "/lone.dfm", cut);
      // The good units lie in the same folder, so the walk finds them again together with the
      // broken form.
      files = FileList{tree_};
      break;
  }
  const std::string reason =
      GetParam() == BrokenWhere::kNamed ? kInvalidStreamFormat : kStreamReadError;
  EXPECT_THROW_MSG(PrintListings(files, RunOptions{}, device_, warned_), EBrokenForm,
                   broken + ": " + reason);
  EXPECT_EQ(device_.Drawing(), "");
  EXPECT_EQ(std::count(device_.Calls().begin(), device_.Calls().end(), "begindoc \"\""),
            0);
}

INSTANTIATE_TEST_SUITE_P(Forms, BrokenFormTest,
                         ::testing::Values(BrokenWhere::kNamed, BrokenWhere::kCompanion,
                                           BrokenWhere::kFolder));

TEST_F(RunTest, ProcessWidePrinter) {
  auto owned = std::make_unique<RecordingDevice>(StandardMetrics());
  // The plain pointer is taken before the ownership moves to ReplacePrinter, to read the log
  // afterwards.
  RecordingDevice* device = owned.get();
  ReplacePrinter(std::move(owned));
  FileList files{WriteDatedFile(dir_ / "a.txt", "a\n")};
  EXPECT_EQ(PrintListings(files, 1, observer_), RunOutcome::kEnded);
  EXPECT_EQ(device->Calls().front(), "orientation portrait");
  EXPECT_EQ(device->Calls().back(), "enddoc");
  // Gives the test device up, so `device` must not be used after this line.
  ReplacePrinter(nullptr);
}

}  // namespace
}  // namespace vekpage

namespace vekpage {
namespace {

// `drawing` with " @ STAMP" of each header line followed by `revision`.
std::string WithRevision(std::string drawing, const std::string& path,
                         const std::string& revision) {
  // The path is part of the search text, so calls for different files can be nested, each touching
  // its own headers and leaving the others alone.
  const std::string header = ": " + path + " @ " + kDefaultStamp;
  for (std::size_t at = 0; (at = drawing.find(header, at)) != std::string::npos;) {
    // Moves behind the stamp before inserting. The next search starts there, so the same header is
    // not found again, and a file of several pages gets the text on each of them.
    at += header.size();
    drawing.insert(at, " \u00b7 " + revision);
  }
  return drawing;
}

// Prints the same three files before and after they come under git and compares the drawings, so
// that the revision is shown to be the only difference. a.c has 20 lines and two pages, which
// covers a header that is not the first.
TEST_F(RunTest, InAWorkTreeTheHeaderNamesTheFilesLastCommit) {
  const std::string repo = dir_ / "repo";
  std::filesystem::create_directories(repo + "/sub");
  const std::string a = WriteDatedFile(repo + "/a.c", NumberedLines(20));
  const std::string b = WriteDatedFile(repo + "/sub/b.c", "b\n");
  const std::string u = WriteDatedFile(repo + "/u.c", "u\n");
  RunOptions options;
  options.duplex = DuplexMode::kOff;
  // Each run gets an empty log and a new list, so the drawings it returns can be compared as a
  // whole.
  const auto run = [&](const RunOptions& chosen) {
    device_.ClearLog();
    FileList files{a, b, u};
    EXPECT_EQ(PrintListings(files, chosen, device_, observer_), RunOutcome::kEnded);
    return device_.Drawing();
  };
  const std::string outside = run(options);
  // The quote right after the stamp shows that nothing follows it yet. If the temporary folder
  // were itself inside a work tree, the comparison would have no plain drawing to start from, and
  // the test stops here.
  ASSERT_NE(outside.find(": " + a + " @ " + kDefaultStamp + "\""),
            std::string::npos)
      << outside;

  // b.c is committed as another text and put back as it was printed, with
  // its date: the same page, but it differs from its commit (in size too:
  // git trusts a file whose size and times are those it noted).
  WriteDatedFile(b, "bee\n");
  test_support::Git(repo, {"init", "-q"});
  // u.c is left out on purpose: it lies in the work tree but has no commit, so its header must
  // stay as it was.
  test_support::Git(repo, {"add", "a.c", "sub/b.c"});
  test_support::Git(repo, {"commit", "-q", "-m", "first"});
  const std::string first = HeadHash(repo);
  WriteDatedFile(b, "b\n");
  const std::string inside = run(options);
  // a.c is as committed and shows the bare hash; b.c differs from its commit and shows the hash
  // with a "+". The rest of the drawing, u.c included, is unchanged.
  EXPECT_EQ(inside, WithRevision(WithRevision(outside, a, first), b, first + "+"));

  RunOptions without = options;
  without.revision = false;
  // With the revision turned off, the drawing inside the work tree equals the one made before
  // there was a repository.
  EXPECT_EQ(run(without), outside);
}

}  // namespace
}  // namespace vekpage
