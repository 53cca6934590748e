/*
 * Checks how strftime patterns and locale names become the page header's date settings. The
 * table-driven cases feed hand-built LocaleTimeInfo values to DateSettingsFromTimeInfo, so they
 * need no installed locale; two further tests carry the result on through FormatDateStamp. The
 * remaining tests go through the environment: they override LC_ALL, LC_TIME and LANG with
 * ScopedEnv before calling DateSettingsFromLocale, which reads them at the call. One test also
 * writes the process-wide settings, which outlive it.
 */
#include "print/date_settings.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "print/date_stamp.h"
#include "print/test_support.h"
#include "test_support/scoped_env.h"

namespace vekpage {
namespace {

using test_support::ScopedEnv;
using test_support::StampTime;

// `name` becomes the suffix of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores, as GoogleTest requires.
struct TimeInfoCase {
  const char* name;
  LocaleTimeInfo info;
  DateSettings expected;
};

// The month and day names stay empty, which the mapping takes as "keep the default names".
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

// The arguments go by position: five strings, then three flags, so two swapped neighbours still
// compile and show only as a failing case.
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
  // Compared field by field so that a failure tells which setting is off. The month and day names
  // are not compared here; NamesComeFromTheLocale covers them.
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

// In Korea the first literal after a field, the year sign, becomes the date separator and so "/",
// while the month and day signs are copied. Its time pattern has a space, not a field, two pieces
// after %H, so ":" stays; the designator's place comes from the 12-hour pattern, where %p precedes
// %I. Britain takes its leading zero from the %H in %T, not from %l. In LettersQuoted the space is
// the separator, and each letter of "de" is quoted by itself, giving 'd''e'. In OtherSlashQuoted
// "-" is the separator, so the real slash needs quotes.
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

// Shares its suite name with the TEST_P above; the "Locales/" prefix of the instantiation keeps
// the two suites apart.
TEST(DateSettingsFromTimeInfoTest, GermanStampReadsAsExpected) {
  const auto settings = DateSettingsFromTimeInfo(Info("%d.%m.%Y", "%T", "", "", ""));
  EXPECT_EQ(FormatDateStamp(StampTime(14, 5, 8), settings), "05.03.2024 14:05:08");
}

TEST(DateSettingsFromTimeInfoTest, NamesComeFromTheLocale) {
  LocaleTimeInfo info = Info("%d %b %Y", "%T", "", "", "");
  // Index 2 is March here, but Tuesday in `day`, which begins with Sunday.
  info.abmon[2] = "m\xC3\xA4r";
  info.day[2] = "Dienstag";
  auto settings = DateSettingsFromTimeInfo(info);
  EXPECT_EQ(settings.short_month_names[2], "m\xC3\xA4r");
  EXPECT_EQ(settings.short_month_names[3], "Apr");  // not given: default kept
  EXPECT_EQ(settings.long_day_names[2], "Dienstag");
  // The space is the separator, so the format is "dd/mmm/yyyy" and each "/" prints as a space. At
  // midnight the stamp is expected to show the date alone.
  EXPECT_EQ(FormatDateStamp(StampTime(0, 0, 0), settings), "05 m\xC3\xA4r 2024");
}

class DateSettingsFromLocaleTest : public ::testing::TestWithParam<const char*> {};

// LC_TIME and LANG are overridden too, because an empty LC_ALL passes the choice on to them.
TEST_P(DateSettingsFromLocaleTest, PlainLocaleGivesDefaults) {
  ScopedEnv all("LC_ALL", GetParam());
  ScopedEnv time("LC_TIME", nullptr);
  ScopedEnv lang("LANG", nullptr);
  EXPECT_TRUE(DateSettingsFromLocale() == DateSettings{});
}

// The first three are recognised by name and never loaded. The empty one falls through to "C". The
// last is not a plain name, so it reaches newlocale, whose failure gives the defaults.
INSTANTIATE_TEST_SUITE_P(Names, DateSettingsFromLocaleTest,
                         ::testing::Values("C", "POSIX", "C.UTF-8", "",
                                           "xx_NOWHERE.UTF-8"));

TEST(DateSettingsFromLocaleTest, ReloadReadsTheLocaleAgain) {
  DateSettings custom;
  custom.am_string = "vorm.";
  SetDateSettings(custom);
  EXPECT_EQ(CurrentDateSettings().am_string, "vorm.");
  {
    // The reload must happen inside this scope, since the environment is read at that moment. The
    // check below can stand outside it: CurrentDateSettings returns what was stored.
    ScopedEnv all("LC_ALL", "C");
    ReloadDateSettings();
  }
  EXPECT_TRUE(CurrentDateSettings() == DateSettings{});
}

// Which of LC_ALL, LC_TIME and LANG names the locale of the dates: the
// first set and not empty, as the C library takes it; a plain one gives the
// defaults, a Japanese one its own names.
struct PrecedenceCase {
  // "ja" is short for the full Japanese locale name, which the test puts in. No field may be null,
  // as the first character is read.
  const char* all;
  const char* time;
  const char* lang;
  bool plain;
};

class DateLocalePrecedenceTest : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(DateLocalePrecedenceTest, TheFirstNamedLocaleGivesTheDates) {
  constexpr const char* kJapanese = "ja_JP.UTF-8";
  // Without the locale, DateSettingsFromLocale would fall back to the defaults and the cases with
  // `plain` false would fail for the wrong reason.
  if (locale_t ja =
          ::newlocale(LC_TIME_MASK, kJapanese, static_cast<locale_t>(nullptr))) {
    ::freelocale(ja);
  } else {
    // A set CI variable, whatever its value, turns a missing locale into a failure, so the cases
    // cannot be skipped there unnoticed.
    if (std::getenv("CI")) FAIL() << kJapanese << " cannot be made";
    GTEST_SKIP() << kJapanese << " is not installed";
  }
  const PrecedenceCase& c = GetParam();
  const auto named = [&](const char* value) {
    return value[0] == 'j' ? kJapanese : value;
  };
  ScopedEnv all("LC_ALL", named(c.all));
  ScopedEnv time("LC_TIME", named(c.time));
  ScopedEnv lang("LANG", named(c.lang));
  EXPECT_EQ(DateSettingsFromLocale() == DateSettings{}, c.plain);
}

// In the second case the empty LC_ALL is passed over and LC_TIME's "C" wins before LANG is looked
// at, hence the defaults; in the third LC_TIME is Japanese and LANG's "C" no longer counts.
INSTANTIATE_TEST_SUITE_P(Cases, DateLocalePrecedenceTest,
                         ::testing::Values(PrecedenceCase{"", "", "ja", false},
                                           PrecedenceCase{"", "C", "ja", true},
                                           PrecedenceCase{"", "ja", "C", false},
                                           PrecedenceCase{"C", "ja", "ja", true},
                                           PrecedenceCase{"ja", "C", "C", false},
                                           PrecedenceCase{"", "", "C.UTF-8", true},
                                           PrecedenceCase{"", "", "", true}));

}  // namespace
}  // namespace vekpage
