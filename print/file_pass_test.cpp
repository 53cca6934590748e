/*
 * Checks what a print pass over one source file sends to the printer, by comparing the recording
 * device's drawing log, as exact text, with a log built by hand. A listing is printed in two
 * passes: the first side draws the odd pages and the second side the even ones, while both walk
 * the file from its start so that page and line numbers agree. The tests write a file with a fixed
 * date, build a run state on the shared device and run a pass with a chosen geometry and options.
 * The device needs an open document before a pass can draw. The date settings are global to the
 * process, so the fixture puts the defaults back around each test.
 */
#include "print/file_pass.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "device/recording_device.h"
#include "forms/form_fixture.h"
#include "print/date_stamp.h"
#include "print/test_support.h"
#include "source/source_errors.h"
#include "test_support/expect_throw.h"

namespace vekpage {
namespace {

using test_support::Geometry;
using test_support::kDefaultStamp;
using test_support::LocalTime;
using test_support::Lower;
using test_support::NumberedLines;
using test_support::TempDir;
using test_support::Text;
using test_support::WriteDatedFile;

// Two columns of 8 rows: 16 lines a page.
ListingGeometry TwoColumns() { return Geometry(5, 2, 100, 20, 10, 10); }

// Shared ground for the tests here: a scratch folder, a recording device with an open document,
// and helpers that write the expected log in the same form as the device does.
class FilePassTest : public ::testing::Test {
 protected:
  // The order matters: the document has to be open because a pass without one throws EPrinter, and
  // the log is cleared afterwards so that opening it leaves no trace in the comparisons.
  void SetUp() override {
    SetDateSettings(DateSettings{});
    device_.BeginDoc();
    device_.ClearLog();
  }
  // The settings outlive the test object, so a test that changes the stamp format would alter the
  // headers expected by later tests if they were not reset here.
  void TearDown() override { SetDateSettings(DateSettings{}); }

  // Runs one pass over `path` and returns what it drew.
  std::string Pass(const std::string& path, bool first_side,
                   const ListingGeometry& geometry = TwoColumns(),
                   const RunOptions& options = RunOptions{}) {
    // Each call builds a new run state, so no page number, hook or open stream carries over from
    // an earlier pass. Tests that depend on such carry-over build their own PrintRunState.
    PrintRunState run(device_, geometry, options);
    const FileToPrint file = NamedFile(path);
    // Cleared only after the run state exists, so that the result holds the pass alone, whatever
    // was logged by an earlier pass or while setting up.
    device_.ClearLog();
    // A pass returns true when it reaches the end of the file, even if it drew no page; false
    // means that a page hook stopped it.
    EXPECT_TRUE(run.PrintFilePass(file, first_side));
    return device_.Drawing();
  }

  // The header stands at y 0 in the first column's x and ends in the stamp that WriteDatedFile's
  // default date gives under default settings. Tests with another date or format spell out their
  // header instead.
  std::string Header(int page, const std::string& path, int x = 5) {
    return Text(
        x, 0,
        "page " + std::to_string(page) + ": " + path + " @ " + kDefaultStamp);
  }

  // Lines first .. last of NumberedLines on one page, from the first column.
  static std::string PageLines(int first, int last, int left = 5) {
    // The qualification is needed: inside the class the plain name would find this member and call
    // itself without end.
    return test_support::PageLines(first, last, left);
  }

  TempDir dir_;
  RecordingDevice device_;
};

// The header takes the height of two lines, so 10 lines a page leave 8 rows, and the first row
// stands at y 20.
TEST_F(FilePassTest, PageHoldsSixteenLinesInTwoColumns) {
  const auto path = WriteDatedFile(dir_ / "a.txt", NumberedLines(16));
  std::string expected = Header(1, path);
  for (int i = 1; i <= 8; ++i)
    expected += Text(5, 10 * (i + 1), "line " + std::to_string(i));
  for (int i = 9; i <= 16; ++i)
    expected += Text(105, 10 * (i - 7), "line " + std::to_string(i));
  expected += "newpage\n";
  EXPECT_EQ(Pass(path, true), expected);
  // Page 1 is the whole file, so the second side has nothing to draw, neither a header nor a page
  // break.
  EXPECT_EQ(Pass(path, false), "");
}

TEST_F(FilePassTest, SeventeenLinesMakeTwoPages) {
  const auto path = WriteDatedFile(dir_ / "a.txt", NumberedLines(17));
  EXPECT_EQ(Pass(path, true), Header(1, path) + PageLines(1, 16) + "newpage\n");
  EXPECT_EQ(Pass(path, false), Header(2, path) + Text(5, 20, "line 17"));
}

// Ten lines fill the first column with 8 and put 2 in the second; the six rows left over produce
// no empty texts.
TEST_F(FilePassTest, FileEndingInAColumnLeavesTheRestEmpty) {
  const auto path = WriteDatedFile(dir_ / "a.txt", NumberedLines(10));
  EXPECT_EQ(Pass(path, true), Header(1, path) + PageLines(1, 10) + "newpage\n");
}

TEST_F(FilePassTest, OddPagesFirstThenEvenPages) {
  // Six pages, the last with one line.
  const auto path = WriteDatedFile(dir_ / "a.txt", NumberedLines(81));
  EXPECT_EQ(Pass(path, true), Header(1, path) + PageLines(1, 16) + "newpage\n" +
                                  Header(3, path) + PageLines(33, 48) + "newpage\n" +
                                  Header(5, path) + PageLines(65, 80) + "newpage\n");
  // On this side a break comes only when another page of the file follows, so pages 2 and 4 have
  // one and page 6, the last, has none.
  EXPECT_EQ(Pass(path, false), Header(2, path) + PageLines(17, 32) + "newpage\n" +
                                   Header(4, path) + PageLines(49, 64) + "newpage\n" +
                                   Header(6, path) + PageLines(81, 81));
}

// The end of the file has to be noticed when a page fills up exactly. Otherwise 32 lines would
// yield a page 3 with a header and no text, and page 2 would get a break after it.
TEST_F(FilePassTest, WholePagesEndWithoutAHeaderOnlyPage) {
  const auto path = WriteDatedFile(dir_ / "a.txt", NumberedLines(32));
  EXPECT_EQ(Pass(path, true), Header(1, path) + PageLines(1, 16) + "newpage\n");
  EXPECT_EQ(Pass(path, false), Header(2, path) + PageLines(17, 32));
  const auto three = WriteDatedFile(dir_ / "b.txt", NumberedLines(48));
  EXPECT_EQ(Pass(three, true), Header(1, three) + PageLines(1, 16) + "newpage\n" +
                                   Header(3, three) + PageLines(33, 48) + "newpage\n");
  // The break after page 2 begins the blank back of page 3's sheet.
  EXPECT_EQ(Pass(three, false), Header(2, three) + PageLines(17, 32) + "newpage\n");
}

// One run state serves both files here, since only then could a count left over from the first
// file show up in the second.
TEST_F(FilePassTest, NumberingRestartsForEveryFile) {
  const auto a = WriteDatedFile(dir_ / "a.txt", NumberedLines(17));
  const auto b = WriteDatedFile(dir_ / "b.txt", NumberedLines(1));
  PrintRunState run(device_, TwoColumns());
  run.PrintFilePass(NamedFile(a), true);
  // The count includes page 2 although this side did not draw it: 17 lines make two pages.
  EXPECT_EQ(run.PageNumber(), 2);
  run.PrintFilePass(NamedFile(b), true);
  EXPECT_EQ(run.PageNumber(), 1);
  EXPECT_EQ(device_.Drawing(), Header(1, a) + PageLines(1, 16) + "newpage\n" +
                                   Header(1, b) + Text(5, 20, "line 1") + "newpage\n");
}

TEST_F(FilePassTest, OneLineFile) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "only\n");
  EXPECT_EQ(Pass(path, true), Header(1, path) + Text(5, 20, "only") + "newpage\n");
  EXPECT_EQ(Pass(path, false), "");
}

TEST_F(FilePassTest, AByteOrderMarkBeforeTheFirstLineIsNotPrinted) {
  const auto path = WriteDatedFile(dir_ / "Unit1.dfm", "\xEF\xBB\xBFobject A: TA\nend\n");
  EXPECT_EQ(Pass(path, true), Header(1, path) + Text(5, 20, "object A: TA") +
                                  Text(5, 30, "end") + "newpage\n");
  // A file holding nothing but the mark still has one empty line, unlike a file of no bytes, which
  // gets a header without any text.
  const auto alone = WriteDatedFile(dir_ / "a.txt", "\xEF\xBB\xBF");
  EXPECT_EQ(Pass(alone, true), Header(1, alone) + Text(5, 20, "") + "newpage\n");
}

// CR LF counts as a single line end, and nothing after it means no second line, so exactly one
// empty text is drawn.
TEST_F(FilePassTest, LineEndOnlyFileHasOneEmptyLine) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "\r\n");
  EXPECT_EQ(Pass(path, true), Header(1, path) + Text(5, 20, "") + "newpage\n");
  EXPECT_EQ(Pass(path, false), "");
}

// With no lines at all the page still gets its header and its break, so the file shows up in the
// printout and the next one starts on a new page.
TEST_F(FilePassTest, EmptyFileTakesAPrinterPageOfItsOwn) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "");
  EXPECT_EQ(Pass(path, true), Header(1, path) + "newpage\n");
  EXPECT_EQ(Pass(path, false), "");
  // The literal is in two parts because the "a" of "after" is a hex digit and would otherwise be
  // read as part of the escape. Byte 26 in first place makes the file count as empty.
  const auto eof_first = WriteDatedFile(dir_ / "b.txt",
                                        "\x1A"
                                        "after\n");
  EXPECT_EQ(Pass(eof_first, true), Header(1, eof_first) + "newpage\n");
}

// Byte 26 ends the text even in the middle of a line: "two" is kept as a last line without a line
// end, and what follows the byte is dropped.
TEST_F(FilePassTest, ByteTwentySixEndsTheListing) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "one\ntwo\x1Athree\n");
  EXPECT_EQ(Pass(path, true),
            Header(1, path) + Text(5, 20, "one") + Text(5, 30, "two") + "newpage\n");
}

// The part beyond 20 characters is thrown away, not wrapped, so a line takes one row whatever its
// length and "next" lands on the second row.
TEST_F(FilePassTest, LongLinesAreCut) {
  const std::string long_line(300, 'x');
  const auto path = WriteDatedFile(dir_ / "a.txt", long_line + "\nnext\n");
  EXPECT_EQ(Pass(path, true), Header(1, path) + Text(5, 20, std::string(20, 'x')) +
                                  Text(5, 30, "next") + "newpage\n");
}

// A tab size of 1 is the page without tab stops: every tab one blank cell.
TEST_F(FilePassTest, TabAndFormFeedAreCharactersOfTheLine) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "\tx\fy\n");
  ListingGeometry g = TwoColumns();
  g.chars_per_line = 3;
  RunOptions one;
  one.tab_size = 1;
  // The three cells go to the tab's blank, the x and the form feed, and the y is cut. The form
  // feed takes a cell like a letter and starts no new page.
  EXPECT_EQ(Pass(path, true, g, one),
            Header(1, path) + Text(5, 20, " x\f") + "newpage\n");
}

// With a tab size of 1 a tab is drawn exactly as a space would be.
TEST_F(FilePassTest, TabSizeOneIsThePageOfOneBlankPerTab) {
  const auto tabs = WriteDatedFile(dir_ / "a.txt", "\tx\t\ty\n\t\n");
  const auto blanks = WriteDatedFile(dir_ / "b.txt", " x  y\n \n");
  RunOptions one;
  one.tab_size = 1;
  // The two files have different names, so their headers differ. Cutting the log at its first line
  // break leaves just the part that should be equal.
  const auto below_header = [](const std::string& log) {
    return log.substr(log.find('\n'));
  };
  const std::string drawn = Pass(tabs, true, TwoColumns(), one);
  EXPECT_EQ(below_header(drawn), below_header(Pass(blanks, true)));
  EXPECT_EQ(drawn,
            Header(1, tabs) + Text(5, 20, " x  y") + Text(5, 30, " ") + "newpage\n");
}

TEST_F(FilePassTest, TabsMoveToTheNextStop) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "\tx\n\t\tswitch\nab\tc\n");
  // The default stop is every 8 cells. A leading tab gives 8 blanks, two give 16 and leave 4 of
  // the 20 cells for "swit", and after "ab" the tab fills only the 6 cells up to the stop.
  EXPECT_EQ(Pass(path, true), Header(1, path) + Text(5, 20, "        x") +
                                  Text(5, 30, std::string(16, ' ') + "swit") +
                                  Text(5, 40, "ab      c") + "newpage\n");
  RunOptions four;
  four.tab_size = 4;
  // With stops every 4 cells the two tabs take 8 cells, so "switch" fits whole, and the tab after
  // "ab" is 2 blanks wide.
  EXPECT_EQ(Pass(path, true, TwoColumns(), four), Header(1, path) + Text(5, 20, "    x") +
                                                      Text(5, 30, "        switch") +
                                                      Text(5, 40, "ab  c") + "newpage\n");
}

// The parameter is the number of characters per line, at zero and below, where a cut must yield
// empty text and not a huge unsigned length.
class NoCharactersTest : public FilePassTest,
                         public ::testing::WithParamInterface<int> {};

TEST_P(NoCharactersTest, EmptyTextsAndPagesStillAdvance) {
  const auto path = WriteDatedFile(dir_ / "a.txt", NumberedLines(17));
  ListingGeometry g = TwoColumns();
  g.chars_per_line = GetParam();
  std::string first = Header(1, path);
  for (int i = 0; i < 16; ++i) first += Text(5 + (i / 8) * 100, 20 + (i % 8) * 10, "");
  EXPECT_EQ(Pass(path, true, g), first + "newpage\n");
  EXPECT_EQ(Pass(path, false, g), Header(2, path) + Text(5, 20, ""));
}

INSTANTIATE_TEST_SUITE_P(Counts, NoCharactersTest, ::testing::Values(0, -1, -1000));

// The é takes two bytes in UTF-8. The cut keeps 20 characters, which is 40 bytes; counting bytes
// would keep only 10 of them.
TEST_F(FilePassTest, Utf8LineIsCutByCharacters) {
  std::string line;
  for (int i = 0; i < 25; ++i) line += "\xC3\xA9";
  const auto path = WriteDatedFile(dir_ / "a.txt", line + "\n");
  std::string cut;
  for (int i = 0; i < 20; ++i) cut += "\xC3\xA9";
  EXPECT_EQ(Pass(path, true), Header(1, path) + Text(5, 20, cut) + "newpage\n");
}

// A lone E9 is not valid UTF-8, so the line is read as Windows-1252 and drawn as UTF-8: E9 becomes
// é and 80 becomes the euro sign.
TEST_F(FilePassTest, EightBitLineIsWindows1252) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "caf\xE9 \x80 5\n");
  EXPECT_EQ(Pass(path, true),
            Header(1, path) + Text(5, 20, "caf\xC3\xA9 \xE2\x82\xAC 5") + "newpage\n");
}

RunOptions LowerCaseHeader() {
  RunOptions options;
  options.header_case = HeaderCase::kLower;
  return options;
}

TEST_F(FilePassTest, HeaderPathKeepsItsLettersUnlessLowerCaseIsAsked) {
  TempDir dir;
  const auto path = WriteDatedFile(dir / "Src\xC3\x89T\xC3\x89.PAS", "x\n");
  EXPECT_EQ(Pass(path, true), Text(5, 0, "page 1: " + path + " @ " + kDefaultStamp) +
                                  Text(5, 20, "x") + "newpage\n");
  // Lower-cased, only A-Z change.
  const std::string header = Lower(dir.path()) + "/src\xC3\x89t\xC3\x89.pas";
  EXPECT_EQ(Pass(path, true, TwoColumns(), LowerCaseHeader()),
            Text(5, 0, "page 1: " + header + " @ " + kDefaultStamp) + Text(5, 20, "x") +
                "newpage\n");
}

// The character limit of 5 applies to the column text only; the header runs on with its full path
// and stamp.
TEST_F(FilePassTest, HeaderIsNeverCut) {
  const std::string name(120, 'N');
  const auto path = WriteDatedFile(dir_ / name, "x\n");
  ListingGeometry g = TwoColumns();
  g.chars_per_line = 5;
  EXPECT_EQ(Pass(path, true, g), Header(1, path) + Text(5, 20, "x") + "newpage\n");
}

// The name's bytes FC and DF are not UTF-8 and are converted as Windows-1252 to ü and ß, both with
// and without lower-casing.
TEST_F(FilePassTest, EightBitFileNameInTheHeader) {
  const auto path = WriteDatedFile(dir_ / "Gr\xFC\xDF.TXT", "x\n");
  const std::string header =
      "page 1: " + dir_.path() + "/Gr\xC3\xBC\xC3\x9F.TXT @ " + kDefaultStamp;
  EXPECT_EQ(Pass(path, true), Text(5, 0, header) + Text(5, 20, "x") + "newpage\n");
  const std::string lower =
      "page 1: " + Lower(dir_.path()) + "/gr\xC3\xBC\xC3\x9F.txt @ " + kDefaultStamp;
  EXPECT_EQ(Pass(path, true, TwoColumns(), LowerCaseHeader()),
            Text(5, 0, lower) + Text(5, 20, "x") + "newpage\n");
}

// Path and stamp can be in different encodings. Were the joined header converted as a whole
// because of the name's 8-bit bytes, the two bytes of the month's ä would turn into two wrong
// characters.
TEST_F(FilePassTest, EightBitFileNameKeepsAUtf8StampReadable) {
  const auto path = WriteDatedFile(dir_ / "Gr\xFC\xDF.TXT", "x\n");
  DateSettings s;
  s.short_date_format = "d mmm yyyy";
  // The month names are indexed from 0, so 2 is March, the month of the default file date. It
  // comes out as "mär" even without the lower-case option because the stamp itself is lower-cased.
  s.short_month_names[2] = "M\xC3\xA4r";
  SetDateSettings(s);
  const std::string header = "page 1: " + dir_.path() +
                             "/Gr\xC3\xBC\xC3\x9F.TXT @ 5 m\xC3\xA4r 2024 2:05:08 pm";
  EXPECT_EQ(Pass(path, true), Text(5, 0, header) + Text(5, 20, "x") + "newpage\n");
  const std::string lower = "page 1: " + Lower(dir_.path()) +
                            "/gr\xC3\xBC\xC3\x9F.txt @ 5 m\xC3\xA4r 2024 2:05:08 pm";
  EXPECT_EQ(Pass(path, true, TwoColumns(), LowerCaseHeader()),
            Text(5, 0, lower) + Text(5, 20, "x") + "newpage\n");
}

TEST_F(FilePassTest, StampFollowsSettingsAndIsLowerCased) {
  const auto path =
      WriteDatedFile(dir_ / "a.txt", "x\n", LocalTime(2024, 3, 5, 14, 5, 8));
  DateSettings s;
  s.am_string = "AM";
  s.pm_string = "PM";
  s.designator_first = true;
  SetDateSettings(s);
  EXPECT_EQ(Pass(path, true),
            Text(5, 0, "page 1: " + path + " @ 3/5/24 pm 2:05:08") +
                Text(5, 20, "x") + "newpage\n");
}

// A time of exactly 0:00:00 is left out of the stamp along with the blank before it.
TEST_F(FilePassTest, MidnightStampIsTheDateAlone) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "x\n", LocalTime(2024, 3, 5, 0, 0, 0));
  EXPECT_EQ(Pass(path, true), Text(5, 0, "page 1: " + path + " @ 3/5/24") +
                                  Text(5, 20, "x") + "newpage\n");
}

// Three columns of one row hold 3 lines a page, so "dd" is alone on page 2. The row is at 2 * 7 =
// 14, below the two header lines, and "aaaaaa" is cut to 4 characters.
TEST_F(FilePassTest, OtherGeometry) {
  const ListingGeometry g = Geometry(0, 3, 40, 4, 7, 3);  // one row per column
  const auto path = WriteDatedFile(dir_ / "a.txt", "aaaaaa\nbb\ncc\ndd\n");
  EXPECT_EQ(Pass(path, true, g), Header(1, path, 0) + Text(0, 14, "aaaa") +
                                     Text(40, 14, "bb") + Text(80, 14, "cc") +
                                     "newpage\n");
  EXPECT_EQ(Pass(path, false, g), Header(2, path, 0) + Text(0, 14, "dd"));
}

void ExpectInvalidDate(PrintRunState& run, const FileToPrint& file) {
  EXPECT_THROW_MSG(run.PrintFilePass(file, true), EConvertError,
                   "Invalid argument to date encode");
}

// The date is needed for the header, so a date that cannot be encoded fails the pass before the
// header or any text reaches the device.
TEST_F(FilePassTest, FileBefore1980StopsBeforeAnythingIsDrawn) {
  const auto path =
      WriteDatedFile(dir_ / "old.txt", "x\n", LocalTime(1979, 12, 31, 23, 59, 58));
  PrintRunState run(device_, TwoColumns());
  ExpectInvalidDate(run, NamedFile(path));
  EXPECT_EQ(device_.Drawing(), "");
}

TEST_F(FilePassTest, MissingFileOrFolderCannotBeDated) {
  PrintRunState run(device_, TwoColumns());
  ExpectInvalidDate(run, NamedFile(dir_ / "missing.txt"));
  ExpectInvalidDate(run, NamedFile(dir_.path()));
  EXPECT_EQ(device_.Drawing(), "");
}

// A geometry that leaves no room for text. Two lines are taken by the header, so lines_per_page 2
// gives 2 - 2 = 0 rows, as unusable as having no column.
struct BadGeometryCase {
  const char* name;
  int column_count;
  int lines_per_page;
};

class BadGeometryTest : public FilePassTest,
                        public ::testing::WithParamInterface<BadGeometryCase> {};

TEST_P(BadGeometryTest, RefusedInsteadOfLooping) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "x\n");
  ListingGeometry g = TwoColumns();
  g.column_count = GetParam().column_count;
  g.lines_per_page = GetParam().lines_per_page;
  // Building the run state accepts the bad geometry; it is the pass that throws, before it draws
  // even a header.
  PrintRunState run(device_, g);
  const FileToPrint file = NamedFile(path);
  EXPECT_THROW_MSG(run.PrintFilePass(file, true), EPageTooSmall,
                   "The page is too small for the font");
  EXPECT_EQ(device_.Drawing(), "");
}

// The last argument names each case after its name field, so a failure reports for example
// "TwoLines" and not an index. GoogleTest requires these names to be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, BadGeometryTest,
                         ::testing::Values(BadGeometryCase{"TwoLines", 2, 2},
                                           BadGeometryCase{"NoLines", 2, 0},
                                           BadGeometryCase{"Negative", 1, -5},
                                           BadGeometryCase{"NoColumn", 0, 10},
                                           BadGeometryCase{"NegativeColumns", -1, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilePassTest, PrinterFailureClosesTheStream) {
  const auto path = WriteDatedFile(dir_ / "a.txt", NumberedLines(3));
  PrintRunState run(device_, TwoColumns());
  const FileToPrint file = NamedFile(path);
  // The failure is set for the page break, which comes after the three lines are drawn, so the
  // exception leaves the pass while the file is open.
  device_.FailNext("newpage", "Printer is out of paper");
  EXPECT_THROW_MSG(run.PrintFilePass(file, true), EPrinter, "Printer is out of paper");
  // The stream was closed, so the same state can open the next file.
  device_.ClearLog();
  EXPECT_TRUE(run.PrintFilePass(file, true));
  EXPECT_EQ(device_.Drawing(), Header(1, path) + PageLines(1, 3) + "newpage\n");
}

TEST_F(FilePassTest, PageHookStopsThePass) {
  const auto path = WriteDatedFile(dir_ / "a.txt", NumberedLines(40));
  PrintRunState run(device_, TwoColumns());
  const FileToPrint file = NamedFile(path);
  std::vector<int> pages;
  // The hook runs for page 2 as well, though this side does not draw it. Its false ends the pass
  // there, so page 3 is neither reported nor drawn.
  run.SetPageHook([&pages](int page) {
    pages.push_back(page);
    return page < 2;
  });
  EXPECT_FALSE(run.PrintFilePass(file, true));
  EXPECT_EQ(pages, (std::vector<int>{1, 2}));
  EXPECT_EQ(device_.Drawing(), Header(1, path) + PageLines(1, 16) + "newpage\n");
  // Closed: the next pass opens the file again.
  pages.clear();
  run.SetPageHook([&pages](int page) {
    pages.push_back(page);
    return true;
  });
  EXPECT_TRUE(run.PrintFilePass(file, false));
  // The 40 lines make three pages, and the second side reports all of them although only page 2 is
  // drawn.
  EXPECT_EQ(pages, (std::vector<int>{1, 2, 3}));
}

TEST_F(FilePassTest, FailsWithoutADocument) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "x\n");
  RecordingDevice idle;
  PrintRunState run(idle, TwoColumns());
  const FileToPrint file = NamedFile(path);
  EXPECT_THROW_MSG(run.PrintFilePass(file, true), EPrinter,
                   "Printer is not currently printing");
  // The failed pass leaves the run state usable: once the document is open, the same object prints
  // the file.
  idle.BeginDoc();
  EXPECT_TRUE(run.PrintFilePass(file, true));
}

// Two columns of 8 rows, 5 units a cell, 18 cells of text in each.
ListingGeometry NumberedColumns() {
  ListingGeometry g = Geometry(5, 2, 100, 18, 10, 10);
  g.char_width = 5;
  return g;
}

// Builds the log line for a change of text style. The face's value is the index into kFaces, so
// the table must keep the order of the FontFace enumerators.
std::string Style(const TextStyle& style) {
  static constexpr const char* kFaces[] = {"regular", "bold", "italic", "bolditalic"};
  // Six hex digits and the closing zero need 7 bytes; snprintf would cut a longer value and not
  // write past the buffer.
  char color[8];
  std::snprintf(color, sizeof color, "%06x", static_cast<unsigned>(style.color));
  return std::string("style ") + kFaces[static_cast<int>(style.face)] + " " + color +
         "\n";
}

const std::string kGrey = Style(TextStyle{FontFace::kRegular, kLineNumberColor});
const std::string kBlack = Style(TextStyle{});

class TextFeaturesTest : public FilePassTest {
 protected:
  // What the first page of `path` draws (the pass stops after it).
  std::string FirstPage(const std::string& path, const ListingGeometry& geometry,
                        const RunOptions& options) {
    PrintRunState run(device_, geometry, options);
    const FileToPrint file = NamedFile(path);
    // The hook is asked after a page's text and before its break, so returning false at page 1
    // leaves that page in the log without "newpage", and the pass returns false.
    run.SetPageHook([](int) { return false; });
    device_.ClearLog();
    EXPECT_FALSE(run.PrintFilePass(file, true));
    return device_.Drawing();
  }

  // Row `index` (0-based) of a NumberedColumns page: line `number` with its
  // number in a gutter of `digits` digits.
  static std::string NumberedRow(int index, long long number, int digits,
                                 const std::string& text) {
    const int x = 5 + (index / 8) * 100;
    const int y = 20 + (index % 8) * 10;
    std::string shown = std::to_string(number);
    // Pads on the left so that the numbers are right-aligned. The number must not have more than
    // `digits` digits, since the unsigned difference would wrap around.
    shown.insert(0, static_cast<std::size_t>(digits) - shown.size(), ' ');
    // The gutter is the digits plus one blank cell of 5 units: with 4 digits in the first column
    // the text starts at 5 + 25 = 30. The number is grey and the style goes back to black before
    // the text.
    return kGrey + Text(x, y, shown) + kBlack + Text(x + (digits + 1) * 5, y, text);
  }

  static RunOptions Numbers() {
    RunOptions options;
    options.line_numbers = true;
    return options;
  }
};

// The gutter has at least 4 digits, even for a file without lines, and grows from 10000 lines on
// with the count's own length.
TEST_F(TextFeaturesTest, LineNumberDigits) {
  const std::pair<long long, int> cases[] = {
      {0, 4},      {9, 4},      {9999, 4},    {10000, 5},         {99999, 5},
      {123456, 6}, {999999, 6}, {1000000, 7}, {12345678901LL, 11}};
  for (const auto& [lines, digits] : cases)
    EXPECT_EQ(LineNumberDigits(lines), digits) << lines;
}

// The gutter is as wide as the file's last number needs, from the first page
// on, and the text is cut that much earlier.
TEST_F(TextFeaturesTest, GutterWidthFollowsTheFilesLineCount) {
  const std::pair<int, int> cases[] = {{9, 4}, {10000, 5}, {123456, 6}};
  for (const auto& [lines, digits] : cases) {
    SCOPED_TRACE(lines);
    std::string text;
    text += std::string(30, 'x') + "\n";
    for (int i = 2; i <= lines; ++i) text += "l\n";
    const auto path = WriteDatedFile(dir_ / ("n" + std::to_string(lines)), text);
    std::string expected = Header(1, path);
    // Of the 18 cells the gutter takes digits + 1. That leaves 13 cells for 9 lines, 12 for 10000
    // and 11 for 123456, and the first line of 30 characters shows it.
    expected += NumberedRow(0, 1, digits, std::string(18 - digits - 1, 'x'));
    for (int i = 2; i <= std::min(lines, 16); ++i)
      expected += NumberedRow(i - 1, i, digits, "l");
    EXPECT_EQ(FirstPage(path, NumberedColumns(), Numbers()), expected);
  }
}

TEST_F(TextFeaturesTest, NumbersGoOnAcrossPagesAndOnTheSecondSide) {
  // Three pages; CR LF, CR and LF each end a line.
  std::string text;
  // The ends rotate by i % 3, so a lone CR is followed by the next line's text and never by an LF
  // that would join it into one line end.
  for (int i = 1; i <= 40; ++i) {
    text += "line " + std::to_string(i) +
            (i % 3 == 0   ? "\r\n"
             : i % 3 == 1 ? "\r"
                          : "\n");
  }
  const auto path = WriteDatedFile(dir_ / "a.txt", text);
  const auto page = [](int first, int last) {
    std::string out;
    for (int n = first; n <= last; ++n)
      out += NumberedRow(n - first, n, 4, "line " + std::to_string(n));
    return out;
  };
  EXPECT_EQ(Pass(path, true, NumberedColumns(), Numbers()),
            Header(1, path) + page(1, 16) + "newpage\n" + Header(3, path) + page(33, 40) +
                "newpage\n");
  EXPECT_EQ(Pass(path, false, NumberedColumns(), Numbers()),
            Header(2, path) + page(17, 32) + "newpage\n");
}

TEST_F(TextFeaturesTest, WithoutNumbersTheColumnKeepsAllItsCells) {
  const auto path = WriteDatedFile(dir_ / "a.txt", std::string(30, 'x') + "\n");
  EXPECT_EQ(Pass(path, true, NumberedColumns()),
            Header(1, path) + Text(5, 20, std::string(18, 'x')) + "newpage\n");
}

// The mark stands half a cell after the column's last cell, only on lines
// that lost text.
TEST_F(TextFeaturesTest, MarkOnlyOnCutLines) {
  // The cases in order: 18 cells fit exactly; a 19th is lost; only blanks and a tab are lost,
  // which earns no mark; three tabs reach cell 24 and push the words out; and a character two
  // cells wide does not fit into the one cell left after 17.
  const auto path = WriteDatedFile(
      dir_ / "a.txt", std::string(18, 'a') + "\n" + std::string(19, 'b') + "\nshort\n" +
                          std::string(18, 'c') + "   \t\n" + "\t\t\tcut by the tab\n" +
                          std::string(17, 'd') + "\xE6\x97\xA5\n");
  RunOptions options;
  options.mark_cut = true;
  // The mark's x is 5 + 18 * 5 + 5 / 2 = 97 in whole units. It depends on the column's width and
  // not on the text drawn, so the row with only 17 characters has it at the same place.
  EXPECT_EQ(Pass(path, true, NumberedColumns(), options),
            Header(1, path) + Text(5, 20, std::string(18, 'a')) +
                Text(5, 30, std::string(18, 'b')) + "mark 97,30\n" +
                Text(5, 40, "short") + Text(5, 50, std::string(18, 'c')) +
                Text(5, 60, std::string(18, ' ')) + "mark 97,60\n" +
                Text(5, 70, std::string(17, 'd')) + "mark 97,70\n" + "newpage\n");
}

TEST_F(TextFeaturesTest, MarkInTheSecondColumnAndWithNumbers) {
  std::string text;
  for (int i = 1; i <= 9; ++i) text += std::string(i == 9 ? 14 : 1, 'x') + "\n";
  const auto path = WriteDatedFile(dir_ / "a.txt", text);
  RunOptions options = Numbers();
  options.mark_cut = true;
  std::string expected = Header(1, path);
  for (int i = 1; i <= 8; ++i) expected += NumberedRow(i - 1, i, 4, "x");
  expected += NumberedRow(8, 9, 4, std::string(13, 'x')) + "mark 197,20\n";
  EXPECT_EQ(Pass(path, true, NumberedColumns(), options), expected + "newpage\n");
}

TEST_F(TextFeaturesTest, NoMarkWithoutTheOption) {
  const auto path = WriteDatedFile(dir_ / "a.txt", std::string(40, 'b') + "\n");
  EXPECT_EQ(Pass(path, true, NumberedColumns()),
            Header(1, path) + Text(5, 20, std::string(18, 'b')) + "newpage\n");
}

// A form file is numbered by the lines of its text, as it is printed.
TEST_F(TextFeaturesTest, FormFileIsNumberedByItsText) {
  FormBuilder body;
  body.Object("TForm1", "Form1").Property("Caption").String("Hi").End().End();
  const auto path = WriteDatedFile(dir_ / "u.DFM", FormResource(body));
  EXPECT_EQ(Pass(path, true, NumberedColumns(), Numbers()),
            Header(1, path) + NumberedRow(0, 1, 4, "object Form1:") +
                NumberedRow(1, 2, 4, "  Caption = '") + NumberedRow(2, 3, 4, "end") +
                "newpage\n");
}

TEST_F(TextFeaturesTest, HeaderPathIsCleanedButNotResolved) {
  std::filesystem::create_directories(dir_ / "c");
  // The folder d has to exist for the name with "d/.." to open, although it vanishes from the
  // header.
  std::filesystem::create_directories(dir_ / "d");
  std::filesystem::create_directory_symlink(dir_ / "c", dir_ / "link");
  const auto path = WriteDatedFile(dir_ / "c/a.pas", "x\n");
  const std::string clean = dir_ / "c/a.pas";
  const std::string header = "page 1: " + clean + " @ " + kDefaultStamp;
  for (const std::string& name :
       {dir_ / "d/../c/a.pas", dir_ / "./c//a.pas", dir_.path() + "//c/./a.pas"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Pass(name, true), Text(5, 0, header) + Text(5, 20, "x") + "newpage\n");
  }
  // The link's own name stays in the header. Only the "." step is removed; following the link
  // would show the folder c instead.
  const std::string linked =
      "page 1: " + dir_ / "link/a.pas" + " @ " + kDefaultStamp;
  EXPECT_EQ(Pass(dir_ / "link/./a.pas", true),
            Text(5, 0, linked) + Text(5, 20, "x") + "newpage\n");
}

TEST_F(TextFeaturesTest, RelativeNameShowsFromTheCurrentFolder) {
  const auto path = WriteDatedFile(dir_ / "a.pas", "x\n");
  std::filesystem::create_directory(dir_ / "sub");
  const auto saved = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const std::string drawn = Pass("./sub/../a.pas", true);
  // The current folder belongs to the whole process, so it is put back before the comparison and
  // later tests do not run inside a scratch folder.
  std::filesystem::current_path(saved);
  EXPECT_EQ(drawn, Header(1, path) + Text(5, 20, "x") + "newpage\n");
}

}  // namespace
}  // namespace vekpage
