#ifndef VEKPAGE_PRINT_DATE_SETTINGS_H_
#define VEKPAGE_PRINT_DATE_SETTINGS_H_

#include <array>
#include <string>

namespace vekpage {

// How dates and times are written in the page header, after the user's
// locale. The defaults are what a locale that gives nothing (C, POSIX) means.
struct DateSettings {
  // Letters: d (day), dd (two-digit day), ddd / dddd (short / long day name),
  // m, mm, mmm, mmmm (likewise for the month), yy (two-digit year), yyyy (and
  // any other run of three or more y: four digits). "/" stands for
  // `date_separator`; text between '...' or "..." is copied as it stands, and
  // so is every other character.
  std::string short_date_format = "m/d/yy";
  std::string date_separator = "/";  // one character (UTF-8)
  std::string time_separator = ":";  // one character (UTF-8)
  std::string am_string = "am";
  std::string pm_string = "pm";
  bool hour_leading_zero = false;
  bool twelve_hour_clock = true;
  bool designator_first = false;  // "pm 2:05:08" instead of "2:05:08 pm"
  std::array<std::string, 12> short_month_names = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> long_month_names = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  // Sunday first.
  std::array<std::string, 7> short_day_names = {"Sun", "Mon", "Tue", "Wed",
                                                "Thu", "Fri", "Sat"};
  std::array<std::string, 7> long_day_names = {
      "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

  bool operator==(const DateSettings&) const = default;
};

// What a locale says about dates and times, in the form of nl_langinfo: the
// strftime patterns D_FMT, T_FMT and T_FMT_AMPM, AM_STR and PM_STR, and the
// month and day names. Empty strings mean the locale gives none.
struct LocaleTimeInfo {
  std::string d_fmt;
  std::string t_fmt;
  std::string t_fmt_ampm;
  std::string am_str;
  std::string pm_str;
  std::array<std::string, 12> abmon;
  std::array<std::string, 12> mon;
  std::array<std::string, 7> abday;  // Sunday first
  std::array<std::string, 7> day;
};

// Maps a locale's patterns onto DateSettings. The short date format comes
// from D_FMT (%d dd, %e and %-d d, %m mm, %-m m, %y yy, %Y yyyy, %b mmm, %B
// mmmm, %a ddd, %A dddd, %D and %F as their expansions; E and O modifiers are
// dropped); the first literal character between its fields is the date
// separator, and each of its occurrences becomes "/". The clock comes from
// T_FMT (12-hour when it uses %I, %l, %p or %r); the leading zero from the
// hour field of the time pattern in use (%H, %I yes; %k, %l, %-H, %-I no);
// the time separator from the first literal character after that hour field;
// the designator's position from T_FMT_AMPM (or T_FMT when that is the
// 12-hour pattern): first when %p comes before the hour. Whatever is missing
// keeps its default. Never raises.
DateSettings DateSettingsFromTimeInfo(const LocaleTimeInfo& info);

// The settings of the user's LC_TIME locale (from the environment, read at
// the call). The C and POSIX locales (C.UTF-8 included), an unset locale and
// a locale that cannot be loaded give the defaults exactly. Never raises.
DateSettings DateSettingsFromLocale();

// The process-wide settings used by the page header. Loaded from the locale on
// first use. Not thread-safe: the GUI thread (or a test) owns them.
const DateSettings& CurrentDateSettings();
// Replaces the process-wide settings (tests; a host with its own settings).
void SetDateSettings(const DateSettings& settings);
// Reads the locale again, as after the user changed the locale's settings.
void ReloadDateSettings();

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_DATE_SETTINGS_H_
