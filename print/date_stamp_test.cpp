#include "print/date_stamp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "print/test_support.h"
#include "source/source_errors.h"
#include "tests/support/expect_throw.h"
#include "tests/support/scoped_env.h"

namespace vekpage {
namespace {

using test_support::LocalTime;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::WriteDatedFile;

DosDateTime At(int hour, int minute, int second) {
  DosDateTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 5;
  t.weekday = 2;  // Tuesday
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

DateSettings TwentyFourHour(bool leading_zero) {
  DateSettings s;
  s.short_date_format = "dd.mm.yyyy";
  s.date_separator = ".";
  s.twelve_hour_clock = false;
  s.hour_leading_zero = leading_zero;
  return s;
}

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

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatDateStampTest,
    ::testing::Values(
        StampCase{"MidnightIsDateAlone", At(0, 0, 0), DateSettings{}, "3/5/24"},
        StampCase{"AfternoonDefaults", At(14, 5, 8), DateSettings{}, "3/5/24 2:05:08 pm"},
        StampCase{"TwoSecondsPastMidnight", At(0, 0, 2), DateSettings{},
                  "3/5/24 12:00:02 am"},
        StampCase{"Noon", At(12, 0, 0), DateSettings{}, "3/5/24 12:00:00 pm"},
        StampCase{"Morning", At(11, 59, 58), DateSettings{}, "3/5/24 11:59:58 am"},
        StampCase{"LateEvening", At(23, 0, 0), DateSettings{}, "3/5/24 11:00:00 pm"},
        StampCase{"OneInTheMorning", At(1, 2, 4), DateSettings{}, "3/5/24 1:02:04 am"},
        StampCase{"TwentyFourHourLeadingZero", At(9, 5, 8), TwentyFourHour(true),
                  "05.03.2024 09:05:08"},
        StampCase{"TwentyFourHourNoLeadingZero", At(9, 5, 8), TwentyFourHour(false),
                  "05.03.2024 9:05:08"},
        StampCase{"TwentyFourHourAfternoon", At(14, 5, 8), TwentyFourHour(true),
                  "05.03.2024 14:05:08"},
        StampCase{"TwentyFourHourMidnight", At(0, 0, 0), TwentyFourHour(true),
                  "05.03.2024"},
        StampCase{"DesignatorFirst", At(14, 5, 8), DesignatorFirst(),
                  "3/5/24 PM 2:05:08"},
        StampCase{"SlashIsTheSeparator", At(0, 0, 0), WithFormat("dd/mm/yyyy", "."),
                  "05.03.2024"},
        StampCase{"IsoDate", At(0, 0, 0), WithFormat("yyyy/mm/dd", "-"), "2024-03-05"},
        StampCase{"MonthNames", At(0, 0, 0), WithFormat("d mmm yyyy", "/"), "5 Mar 2024"},
        StampCase{"LongNames", At(0, 0, 0), WithFormat("dddd, mmmm d", "/"),
                  "Tuesday, March 5"},
        StampCase{"ShortDayName", At(0, 0, 0), WithFormat("ddd d", "/"), "Tue 5"},
        StampCase{"CapitalLetters", At(0, 0, 0), WithFormat("DD/MM/YY", "/"), "05/03/24"},
        StampCase{"QuotedText", At(0, 0, 0), WithFormat("d 'de' mmmm \"d\"", "/"),
                  "5 de March d"},
        StampCase{"MultibyteSeparator", At(0, 0, 0),
                  WithFormat("yyyy/ mm\xEC\x9B\x94", "\xEB\x85\x84"),
                  "2024\xEB\x85\x84 03\xEC\x9B\x94"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatDateStampTest, SeparatorsAreSettings) {
  DateSettings s;
  s.time_separator = ".";
  s.date_separator = "-";
  EXPECT_EQ(FormatDateStamp(At(14, 5, 8), s), "3-5-24 2.05.08 pm");
}

TEST(FormatDateStampTest, TwoDigitYearOfAnyCentury) {
  DosDateTime t = At(0, 0, 0);
  t.year = 2105;
  EXPECT_EQ(FormatDateStamp(t, DateSettings{}), "3/5/05");
}

struct TimeInfoCase {
  const char* name;
  LocaleTimeInfo info;
  DateSettings expected;
};

LocaleTimeInfo Info(std::string d_fmt, std::string t_fmt, std::string t_fmt_ampm,
                    std::string am, std::string pm) {
  LocaleTimeInfo info;
  info.d_fmt = std::move(d_fmt);
  info.t_fmt = std::move(t_fmt);
  info.t_fmt_ampm = std::move(t_fmt_ampm);
  info.am_str = std::move(am);
  info.pm_str = std::move(pm);
  return info;
}

DateSettings Settings(std::string format, std::string date_sep, std::string time_sep,
                      std::string am, std::string pm, bool leading_zero, bool twelve,
                      bool designator_first) {
  DateSettings s;
  s.short_date_format = std::move(format);
  s.date_separator = std::move(date_sep);
  s.time_separator = std::move(time_sep);
  s.am_string = std::move(am);
  s.pm_string = std::move(pm);
  s.hour_leading_zero = leading_zero;
  s.twelve_hour_clock = twelve;
  s.designator_first = designator_first;
  return s;
}

class DateSettingsFromTimeInfoTest : public ::testing::TestWithParam<TimeInfoCase> {};

TEST_P(DateSettingsFromTimeInfoTest, Maps) {
  const auto& c = GetParam();
  const DateSettings got = DateSettingsFromTimeInfo(c.info);
  EXPECT_EQ(got.short_date_format, c.expected.short_date_format);
  EXPECT_EQ(got.date_separator, c.expected.date_separator);
  EXPECT_EQ(got.time_separator, c.expected.time_separator);
  EXPECT_EQ(got.am_string, c.expected.am_string);
  EXPECT_EQ(got.pm_string, c.expected.pm_string);
  EXPECT_EQ(got.hour_leading_zero, c.expected.hour_leading_zero);
  EXPECT_EQ(got.twelve_hour_clock, c.expected.twelve_hour_clock);
  EXPECT_EQ(got.designator_first, c.expected.designator_first);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, DateSettingsFromTimeInfoTest,
    ::testing::Values(
        TimeInfoCase{"NothingGivesDefaults", LocaleTimeInfo{}, DateSettings{}},
        TimeInfoCase{"German", Info("%d.%m.%Y", "%T", "", "", ""),
                     Settings("dd/mm/yyyy", ".", ":", "am", "pm", true, false, false)},
        TimeInfoCase{"UnitedStates", Info("%m/%d/%Y", "%r", "%I:%M:%S %p", "AM", "PM"),
                     Settings("mm/dd/yyyy", "/", ":", "AM", "PM", true, true, false)},
        TimeInfoCase{"Britain", Info("%d/%m/%y", "%T", "%l:%M:%S %P %Z", "am", "pm"),
                     Settings("dd/mm/yy", "/", ":", "am", "pm", true, false, false)},
        TimeInfoCase{"Finland", Info("%d.%m.%Y", "%H.%M.%S", "", "", ""),
                     Settings("dd/mm/yyyy", ".", ".", "am", "pm", true, false, false)},
        TimeInfoCase{"Korea",
                     Info("%Y\xEB\x85\x84 %m\xEC\x9B\x94 %d\xEC\x9D\xBC",
                          "%H\xEC\x8B\x9C %M\xEB\xB6\x84 %S\xEC\xB4\x88",
                          "%p %I\xEC\x8B\x9C %M\xEB\xB6\x84 %S\xEC\xB4\x88",
                          "\xEC\x98\xA4\xEC\xA0\x84", "\xEC\x98\xA4\xED\x9B\x84"),
                     Settings("yyyy/ mm\xEC\x9B\x94 dd\xEC\x9D\xBC", "\xEB\x85\x84", ":",
                              "\xEC\x98\xA4\xEC\xA0\x84", "\xEC\x98\xA4\xED\x9B\x84",
                              true, false, true)},
        TimeInfoCase{"TwelveHourDesignatorFirst",
                     Info("%Y/%m/%d", "%p %I:%M:%S", "%p %I:%M:%S", "AM", "PM"),
                     Settings("yyyy/mm/dd", "/", ":", "AM", "PM", true, true, true)},
        TimeInfoCase{"UnpaddedFields", Info("%-d.%-m.%Y", "%-H:%M:%S", "", "", ""),
                     Settings("d/m/yyyy", ".", ":", "am", "pm", false, false, false)},
        TimeInfoCase{"SpacePaddedFields", Info("%e.%m.%Y", "%k:%M:%S", "", "", ""),
                     Settings("d/mm/yyyy", ".", ":", "am", "pm", false, false, false)},
        TimeInfoCase{"TwelveHourUnpadded",
                     Info("%m/%d/%y", "%l:%M:%S %p", "", "a.m.", "p.m."),
                     Settings("mm/dd/yy", "/", ":", "a.m.", "p.m.", false, true, false)},
        TimeInfoCase{"IsoComposite", Info("%F", "%R", "", "", ""),
                     Settings("yyyy/mm/dd", "-", ":", "am", "pm", true, false, false)},
        TimeInfoCase{"SlashComposite", Info("%D", "%T", "", "", ""),
                     Settings("mm/dd/yy", "/", ":", "am", "pm", true, false, false)},
        TimeInfoCase{"LettersQuoted", Info("%d de %B de %Y", "%T", "", "", ""),
                     Settings("dd/'d''e'/mmmm/'d''e'/yyyy", " ", ":", "am", "pm", true,
                              false, false)},
        TimeInfoCase{"EraModifiersDropped",
                     Info("%Ey/%Om/%Od", "%OH:%OM:%OS", "", "", ""),
                     Settings("yy/mm/dd", "/", ":", "am", "pm", true, false, false)},
        TimeInfoCase{"OtherSlashQuoted", Info("%d-%m/%y", "%T", "", "", ""),
                     Settings("dd/mm'/'yy", "-", ":", "am", "pm", true, false, false)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateSettingsFromTimeInfoTest, GermanStampReadsAsExpected) {
  const auto settings = DateSettingsFromTimeInfo(Info("%d.%m.%Y", "%T", "", "", ""));
  EXPECT_EQ(FormatDateStamp(At(14, 5, 8), settings), "05.03.2024 14:05:08");
}

TEST(DateSettingsFromTimeInfoTest, NamesComeFromTheLocale) {
  LocaleTimeInfo info = Info("%d %b %Y", "%T", "", "", "");
  info.abmon[2] = "m\xC3\xA4r";
  info.day[2] = "Dienstag";
  auto settings = DateSettingsFromTimeInfo(info);
  EXPECT_EQ(settings.short_month_names[2], "m\xC3\xA4r");
  EXPECT_EQ(settings.short_month_names[3], "Apr");  // not given: default kept
  EXPECT_EQ(settings.long_day_names[2], "Dienstag");
  EXPECT_EQ(FormatDateStamp(At(0, 0, 0), settings), "05 m\xC3\xA4r 2024");
}

class DateSettingsFromLocaleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DateSettingsFromLocaleTest, PlainLocaleGivesDefaults) {
  ScopedEnv all("LC_ALL", GetParam());
  ScopedEnv time("LC_TIME", nullptr);
  ScopedEnv lang("LANG", nullptr);
  EXPECT_TRUE(DateSettingsFromLocale() == DateSettings{});
}

INSTANTIATE_TEST_SUITE_P(Names, DateSettingsFromLocaleTest,
                         ::testing::Values("C", "POSIX", "C.UTF-8", "",
                                           "xx_NOWHERE.UTF-8"));

TEST(DateSettingsFromLocaleTest, ReloadReadsTheLocaleAgain) {
  DateSettings custom;
  custom.am_string = "vorm.";
  SetDateSettings(custom);
  EXPECT_EQ(CurrentDateSettings().am_string, "vorm.");
  {
    ScopedEnv all("LC_ALL", "C");
    ReloadDateSettings();
  }
  EXPECT_TRUE(CurrentDateSettings() == DateSettings{});
}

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

TEST_F(FileTimeTest, MidnightGivesTheDateAlone) {
  const auto path =
      WriteDatedFile(dir_ / "a.txt", "x\n", LocalTime(2023, 12, 31, 0, 0, 0));
  EXPECT_EQ(FileStamp(path), "12/31/23");
}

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
  SetDateSettings(TwentyFourHour(true));
  EXPECT_EQ(FileStamp(path), "05.03.2024 14:05:08");
}

TEST_F(FileTimeTest, DosTimeFields) {
  const auto path = WriteDatedFile(dir_ / "a.txt", "", LocalTime(2024, 3, 5, 14, 5, 9));
  const auto t = FileDosTime(path);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->year, 2024);
  EXPECT_EQ(t->month, 3);
  EXPECT_EQ(t->day, 5);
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

class DosRangeTest : public FileTimeTest,
                     public ::testing::WithParamInterface<RangeCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    Edges, DosRangeTest,
    ::testing::Values(RangeCase{"Before1980", 1979, 12, 31, 23, 59, 58, false},
                      RangeCase{"Start1980", 1980, 1, 1, 0, 0, 0, true},
                      RangeCase{"Long ago", 1970, 6, 1, 12, 0, 0, false},
                      RangeCase{"End2107", 2107, 12, 31, 23, 59, 58, true},
                      RangeCase{"After2107", 2108, 1, 1, 0, 0, 0, false}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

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
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(DatableRegularFileExists(fifo));
  const auto file = WriteDatedFile(dir_ / "u.DFM", "x");
  EXPECT_TRUE(DatableRegularFileExists(file));
}

}  // namespace
}  // namespace vekpage
