/*
 * Checks date stamps at two levels: FormatDateStamp on times and settings built in memory, and
 * FileStamp on real files written with a chosen modification time. The first level needs no shared
 * state, since each case carries its own settings. The second goes through the current settings,
 * which outlast a test, so its fixture puts the defaults back before and after each one. The file
 * tests also pin down FileDosTime and DatableRegularFileExists, which must agree with FileStamp on
 * what can be dated.
 */
#include "print/date_stamp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "print/test_support.h"
#include "source/source_errors.h"
#include "test_support/expect_throw.h"
#include "test_support/scoped_env.h"

namespace vekpage {
namespace {

using test_support::LocalTime;
using test_support::ScopedEnv;
using test_support::StampTime;
using test_support::TempDir;
using test_support::WriteDatedFile;

// The dots stand in the format itself and are copied as they are, so date_separator plays no part
// in these dates; only a slash would be replaced by it.
DateSettings TwentyFourHour(bool leading_zero) {
  DateSettings s;
  s.short_date_format = "dd.mm.yyyy";
  s.date_separator = ".";
  s.twelve_hour_clock = false;
  s.hour_leading_zero = leading_zero;
  return s;
}

// The twelve-hour clock stays at its default, which has to be on for the designator to show at
// all.
DateSettings DesignatorFirst() {
  DateSettings s;
  s.am_string = "AM";
  s.pm_string = "PM";
  s.designator_first = true;
  return s;
}

DateSettings WithFormat(const std::string& format, const std::string& separator) {
  DateSettings s;
  s.short_date_format = format;
  s.date_separator = separator;
  return s;
}

// The settings are held by value, so a case can change its own without touching another's.
struct StampCase {
  const char* name;
  DosDateTime time;
  DateSettings settings;
  std::string expected;
};

class FormatDateStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(FormatDateStampTest, Formats) {
  const auto& c = GetParam();
  EXPECT_EQ(FormatDateStamp(c.time, c.settings), c.expected);
}

// StampTime gives a time on Tuesday, 5 March 2024. Midnight drops the time, while two seconds
// later it shows as 12:00:02 am, hour 0 being written as 12. In the last case the slash gives way
// to a three-byte separator and the bytes after mm pass through one by one, so UTF-8 text
// survives.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDateStampTest,
    ::testing::Values(
        StampCase{"MidnightIsDateAlone", StampTime(0, 0, 0), DateSettings{}, "3/5/24"},
        StampCase{"AfternoonDefaults", StampTime(14, 5, 8), DateSettings{},
                  "3/5/24 2:05:08 pm"},
        StampCase{"TwoSecondsPastMidnight", StampTime(0, 0, 2), DateSettings{},
                  "3/5/24 12:00:02 am"},
        StampCase{"Noon", StampTime(12, 0, 0), DateSettings{}, "3/5/24 12:00:00 pm"},
        StampCase{"Morning", StampTime(11, 59, 58), DateSettings{}, "3/5/24 11:59:58 am"},
        StampCase{"LateEvening", StampTime(23, 0, 0), DateSettings{},
                  "3/5/24 11:00:00 pm"},
        StampCase{"OneInTheMorning", StampTime(1, 2, 4), DateSettings{},
                  "3/5/24 1:02:04 am"},
        StampCase{"TwentyFourHourLeadingZero", StampTime(9, 5, 8), TwentyFourHour(true),
                  "05.03.2024 09:05:08"},
        StampCase{"TwentyFourHourNoLeadingZero", StampTime(9, 5, 8),
                  TwentyFourHour(false), "05.03.2024 9:05:08"},
        StampCase{"TwentyFourHourAfternoon", StampTime(14, 5, 8), TwentyFourHour(true),
                  "05.03.2024 14:05:08"},
        StampCase{"TwentyFourHourMidnight", StampTime(0, 0, 0), TwentyFourHour(true),
                  "05.03.2024"},
        StampCase{"DesignatorFirst", StampTime(14, 5, 8), DesignatorFirst(),
                  "3/5/24 PM 2:05:08"},
        StampCase{"SlashIsTheSeparator", StampTime(0, 0, 0),
                  WithFormat("dd/mm/yyyy", "."), "05.03.2024"},
        StampCase{"IsoDate", StampTime(0, 0, 0), WithFormat("yyyy/mm/dd", "-"),
                  "2024-03-05"},
        StampCase{"MonthNames", StampTime(0, 0, 0), WithFormat("d mmm yyyy", "/"),
                  "5 Mar 2024"},
        StampCase{"LongNames", StampTime(0, 0, 0), WithFormat("dddd, mmmm d", "/"),
                  "Tuesday, March 5"},
        StampCase{"ShortDayName", StampTime(0, 0, 0), WithFormat("ddd d", "/"), "Tue 5"},
        StampCase{"CapitalLetters", StampTime(0, 0, 0), WithFormat("DD/MM/YY", "/"),
                  "05/03/24"},
        StampCase{"QuotedText", StampTime(0, 0, 0), WithFormat("d 'de' mmmm \"d\"", "/"),
                  "5 de March d"},
        StampCase{"MultibyteSeparator", StampTime(0, 0, 0),
                  WithFormat("yyyy/ mm\xEC\x9B\x94", "\xEB\x85\x84"),
                  "2024\xEB\x85\x84 03\xEC\x9B\x94"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can share this suite name because the parameterized cases are registered under the
// prefix "Cases/", which keeps the two fixture classes in separate suites.
TEST(FormatDateStampTest, SeparatorsAreSettings) {
  DateSettings s;
  s.time_separator = ".";
  s.date_separator = "-";
  EXPECT_EQ(FormatDateStamp(StampTime(14, 5, 8), s), "3-5-24 2.05.08 pm");
}

TEST(FormatDateStampTest, TwoDigitYearOfAnyCentury) {
  DosDateTime t = StampTime(0, 0, 0);
  // Only the year changes, so the weekday no longer matches the date. The default format shows no
  // day name, and 2105 % 100 = 5 is padded to "05".
  t.year = 2105;
  EXPECT_EQ(FormatDateStamp(t, DateSettings{}), "3/5/05");
}

// Resetting on both sides means a test neither inherits settings from an earlier one nor leaves
// its own behind. Each test gets a new fixture object, and so its own folder.
class FileTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDateSettings(DateSettings{}); }
  void TearDown() override { SetDateSettings(DateSettings{}); }
  TempDir dir_;
};

TEST_F(FileTimeTest, StampWithDefaults) {
  const auto path =
      WriteDatedFile(dir_ / "a.txt", "x\n", LocalTime(2024, 3, 5, 14, 5, 8));
  EXPECT_EQ(FileStamp(path), "3/5/24 2:05:08 pm");
}

// Single-letter patterns only leave out the leading zero: a month or day of two digits is still
// written whole.
TEST_F(FileTimeTest, MidnightGivesTheDateAlone) {
  const auto path =
      WriteDatedFile(dir_ / "a.txt", "x\n", LocalTime(2023, 12, 31, 0, 0, 0));
  EXPECT_EQ(FileStamp(path), "12/31/23");
}

// DOS times count seconds in steps of two, so 9 becomes 8.
TEST_F(FileTimeTest, OddSecondGoesDown) {
  const auto path =
      WriteDatedFile(dir_ / "a.txt", "x\n", LocalTime(2024, 3, 5, 14, 5, 9));
  EXPECT_EQ(FileStamp(path), "3/5/24 2:05:08 pm");
  // One second past midnight reduces to midnight itself: the date alone.
  WriteDatedFile(path, "x\n", LocalTime(2024, 3, 5, 0, 0, 1));
  EXPECT_EQ(FileStamp(path), "3/5/24");
}

TEST_F(FileTimeTest, UsesTheCurrentSettings) {
  const auto path =
      WriteDatedFile(dir_ / "a.txt", "x\n", LocalTime(2024, 3, 5, 14, 5, 8));
  // Set after the file is written and before the stamp is made: FileStamp reads the settings at
  // the call.
  SetDateSettings(TwentyFourHour(true));
  EXPECT_EQ(FileStamp(path), "05.03.2024 14:05:08");
}

TEST_F(FileTimeTest, DosTimeFields) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "", LocalTime(2024, 3, 5, 14, 5, 9));
  const auto t = FileDosTime(path);
  // An ASSERT, because the lines below dereference the optional and must not run when it is empty.
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->year, 2024);
  EXPECT_EQ(t->month, 3);
  EXPECT_EQ(t->day, 5);
  // Tuesday is 2, which FormatShortDate uses as the index into the day names, so Tuesday must be
  // the third name of each list.
  EXPECT_EQ(t->weekday, 2);
  EXPECT_EQ(t->hour, 14);
  EXPECT_EQ(t->minute, 5);
  EXPECT_EQ(t->second, 8);
}

struct RangeCase {
  const char* name;
  int year, month, day, hour, minute, second;
  bool fits;
};

// Takes the parameter through WithParamInterface, since TestWithParam would bring in a second
// ::testing::Test base beside the one from FileTimeTest.
class DosRangeTest : public FileTimeTest,
                     public ::testing::WithParamInterface<RangeCase> {};

// The three functions have to give one answer for each date: a time and a stamp, or no time, no
// datable file and an exception.
TEST_P(DosRangeTest, Range) {
  const auto& c = GetParam();
  const auto path =
      WriteDatedFile(dir_ / "a.txt", "x\n",
                     LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
  EXPECT_EQ(FileDosTime(path).has_value(), c.fits);
  EXPECT_EQ(DatableRegularFileExists(path), c.fits);
  if (c.fits) {
    EXPECT_NO_THROW(FileStamp(path));
  } else {
    EXPECT_THROW_MSG(FileStamp(path), EConvertError, "Invalid argument to date encode")
        << path;
  }
}

// A DOS date holds the year in seven bits counted from 1980, so the last is 1980 + 127 = 2107. The
// cases sit on both sides of each end, in local time, with 58 as the last second of a minute that
// a two-second step can hold.
INSTANTIATE_TEST_SUITE_P(
    Edges, DosRangeTest,
    ::testing::Values(RangeCase{"Before1980", 1979, 12, 31, 23, 59, 58, false},
                      RangeCase{"Start1980", 1980, 1, 1, 0, 0, 0, true},
                      RangeCase{"Long ago", 1970, 6, 1, 12, 0, 0, false},
                      RangeCase{"End2107", 2107, 12, 31, 23, 59, 58, true},
                      RangeCase{"After2107", 2108, 1, 1, 0, 0, 0, false}),
    [](const auto& info) {
      std::string name = info.param.name;
      // Test names may hold only letters, digits and underscores, so the space in "Long ago" has
      // to be replaced.
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

// The folder exists and has a modification time of its own, yet it is refused in the same way as a
// path that leads nowhere.
TEST_F(FileTimeTest, MissingFileOrFolderCannotBeDated) {
  for (const std::string& path : {dir_ / "missing.txt", dir_.path()}) {
    EXPECT_FALSE(FileDosTime(path).has_value()) << path;
    EXPECT_FALSE(DatableRegularFileExists(path)) << path;
    EXPECT_THROW_MSG(FileStamp(path), EConvertError, "Invalid argument to date encode")
        << path;
  }
}

TEST_F(FileTimeTest, OnlyARegularFileExistsAsCompanion) {
  const auto fifo = dir_ / "pipe";
  // If the pipe could not be made, the path would be missing and the next check would pass for the
  // wrong reason. Opening a pipe to read waits for a writer, so a check that did so would hang
  // here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(DatableRegularFileExists(fifo));
  const auto file = WriteDatedFile(dir_ / "u.DFM", "x");
  EXPECT_TRUE(DatableRegularFileExists(file));
}

}  // namespace
}  // namespace vekpage
