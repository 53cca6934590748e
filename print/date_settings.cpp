#include "print/date_settings.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"

namespace vekpage {

namespace {

// The length of the UTF-8 character that begins at `text[pos]` (1 for a byte
// that begins none), never running past the end.
std::size_t CharLength(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t len = 1;
  if (lead >= 0xF0) {
    len = 4;
  } else if (lead >= 0xE0) {
    len = 3;
  } else if (lead >= 0xC0) {
    len = 2;
  }
  std::size_t n = 1;
  while (n < len && pos + n < text.size() && IsUtf8Continuation(text[pos + n])) ++n;
  return n;
}

// One piece of a strftime pattern: a conversion (with its flag) or a literal
// character.
struct PatternPiece {
  bool is_field = false;
  char conversion = 0;  // for a field
  char flag = 0;        // '-', '_', '0', '^', '#' or 0
  std::string literal;  // for a literal character
};

// Expands the composite conversions that the mapping understands, so that
// the fields can be read one by one.
std::string ExpandComposites(std::string_view pattern, std::string_view ampm_pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 >= pattern.size()) {
      out += pattern[i];
      continue;
    }
    const char c = pattern[i + 1];
    if (c == 'D') {
      out += "%m/%d/%y";
    } else if (c == 'F') {
      out += "%Y-%m-%d";
    } else if (c == 'T') {
      out += "%H:%M:%S";
    } else if (c == 'R') {
      out += "%H:%M";
    } else if (c == 'r') {
      out += ampm_pattern.empty() ? std::string_view("%I:%M:%S %p") : ampm_pattern;
    } else {
      out += '%';
      out += c;
    }
    ++i;
  }
  return out;
}

std::vector<PatternPiece> SplitPattern(std::string_view pattern) {
  std::vector<PatternPiece> pieces;
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] != '%') {
      const auto len = CharLength(pattern, i);
      PatternPiece piece;
      piece.literal = std::string(pattern.substr(i, len));
      pieces.push_back(piece);
      i += len;
      continue;
    }
    ++i;
    PatternPiece piece;
    piece.is_field = true;
    while (i < pattern.size() &&
           (pattern[i] == '-' || pattern[i] == '_' || pattern[i] == '0' ||
            pattern[i] == '^' || pattern[i] == '#')) {
      piece.flag = pattern[i++];
    }
    while (i < pattern.size() && pattern[i] >= '1' && pattern[i] <= '9') ++i;
    while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') ++i;
    if (i < pattern.size() && (pattern[i] == 'E' || pattern[i] == 'O')) ++i;
    if (i >= pattern.size()) break;
    piece.conversion = pattern[i++];
    if (piece.conversion == '%') {
      piece.is_field = false;
      piece.literal = "%";
    } else if (piece.conversion == 'n' || piece.conversion == 't') {
      piece.is_field = false;
      piece.literal = piece.conversion == 'n' ? "\n" : "\t";
    }
    pieces.push_back(piece);
  }
  return pieces;
}

bool IsAsciiLetter(std::string_view s) {
  return s.size() == 1 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
}

// The date letters for one strftime date field; empty for a field that a
// short date does not show.
std::string DateLetters(const PatternPiece& piece) {
  const bool no_pad = piece.flag == '-' || piece.flag == '_';
  switch (piece.conversion) {
    case 'd':
      return no_pad ? "d" : "dd";
    case 'e':
      return piece.flag == '0' ? "dd" : "d";
    case 'm':
      return no_pad ? "m" : "mm";
    case 'y':
      return "yy";
    case 'Y':
    case 'G':
      return "yyyy";
    case 'b':
    case 'h':
      return "mmm";
    case 'B':
      return "mmmm";
    case 'a':
      return "ddd";
    case 'A':
      return "dddd";
    default:
      return "";
  }
}

void MapDatePattern(std::string_view d_fmt, DateSettings& settings) {
  const auto pieces = SplitPattern(ExpandComposites(d_fmt, ""));
  // The separator is the first literal character that follows a field.
  std::string separator;
  bool seen_field = false;
  for (const auto& piece : pieces) {
    if (piece.is_field) {
      seen_field = true;
    } else if (seen_field) {
      separator = piece.literal;
      break;
    }
  }
  std::string format;
  bool any_field = false;
  for (const auto& piece : pieces) {
    if (piece.is_field) {
      const auto letters = DateLetters(piece);
      if (!letters.empty()) any_field = true;
      format += letters;
    } else if (!separator.empty() && piece.literal == separator) {
      format += '/';
    } else if (IsAsciiLetter(piece.literal) || piece.literal == "/") {
      format += "'" + piece.literal + "'";
    } else if (piece.literal == "'") {
      format += "\"'\"";
    } else if (piece.literal == "\"") {
      format += "'\"'";
    } else {
      format += piece.literal;
    }
  }
  if (!any_field) return;
  settings.short_date_format = format;
  if (!separator.empty()) settings.date_separator = separator;
}

bool IsHourField(const PatternPiece& piece) {
  return piece.is_field && (piece.conversion == 'H' || piece.conversion == 'I' ||
                            piece.conversion == 'k' || piece.conversion == 'l');
}

bool UsesTwelveHourClock(const std::vector<PatternPiece>& pieces) {
  for (const auto& piece : pieces) {
    if (piece.is_field && (piece.conversion == 'I' || piece.conversion == 'l' ||
                           piece.conversion == 'p' || piece.conversion == 'P')) {
      return true;
    }
  }
  return false;
}

// Leading zero and separator from the hour field of `pieces`; false when
// the pattern has no hour field.
bool MapHourField(const std::vector<PatternPiece>& pieces, DateSettings& settings) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!IsHourField(pieces[i])) continue;
    const auto& hour = pieces[i];
    if (hour.conversion == 'H' || hour.conversion == 'I') {
      settings.hour_leading_zero = hour.flag != '-' && hour.flag != '_';
    } else {
      settings.hour_leading_zero = hour.flag == '0';
    }
    // The separator is what stands between hours and minutes only when the
    // same stands between minutes and seconds: "%H시 %M분 %S초" names its
    // fields instead, and its times read best with the default ":".
    if (i + 3 < pieces.size() && !pieces[i + 1].is_field && pieces[i + 2].is_field &&
        !pieces[i + 3].is_field && pieces[i + 1].literal == pieces[i + 3].literal) {
      settings.time_separator = pieces[i + 1].literal;
    }
    return true;
  }
  return false;
}

// True when the designator comes before the hour in `pieces`; empty when the
// pattern shows no designator or no hour.
std::optional<bool> DesignatorFirst(const std::vector<PatternPiece>& pieces) {
  std::optional<std::size_t> designator;
  std::optional<std::size_t> hour;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].is_field &&
        (pieces[i].conversion == 'p' || pieces[i].conversion == 'P')) {
      if (!designator) designator = i;
    } else if (IsHourField(pieces[i]) && !hour) {
      hour = i;
    }
  }
  if (!designator || !hour) return std::nullopt;
  return *designator < *hour;
}

// The process-wide settings; empty until first used.
std::optional<DateSettings>& SettingsSlot() {
  static std::optional<DateSettings> settings;
  return settings;
}

bool IsPlainLocaleName(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.substr(0, 2) == "C." ||
         name.substr(0, 2) == "C@";
}

// The name of the locale that newlocale takes for LC_TIME from the
// environment: the first of LC_ALL, LC_TIME and LANG that is set and not
// empty; none: the C locale.
std::string_view EnvironmentTimeLocale() {
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

}  // namespace

DateSettings DateSettingsFromTimeInfo(const LocaleTimeInfo& info) {
  DateSettings settings;
  if (!info.d_fmt.empty()) MapDatePattern(info.d_fmt, settings);

  const auto time_pieces = SplitPattern(ExpandComposites(info.t_fmt, info.t_fmt_ampm));
  const auto ampm_pieces = SplitPattern(ExpandComposites(info.t_fmt_ampm, ""));
  if (!time_pieces.empty()) settings.twelve_hour_clock = UsesTwelveHourClock(time_pieces);
  const auto& clock_pieces =
      settings.twelve_hour_clock && !time_pieces.empty() ? time_pieces : ampm_pieces;
  if (!MapHourField(time_pieces, settings) && settings.twelve_hour_clock) {
    MapHourField(ampm_pieces, settings);
  }
  if (auto first = DesignatorFirst(clock_pieces)) {
    settings.designator_first = *first;
  } else if (auto ampm_first = DesignatorFirst(ampm_pieces)) {
    settings.designator_first = *ampm_first;
  }

  if (!info.am_str.empty()) settings.am_string = info.am_str;
  if (!info.pm_str.empty()) settings.pm_string = info.pm_str;
  for (std::size_t i = 0; i < 12; ++i) {
    if (!info.abmon[i].empty()) settings.short_month_names[i] = info.abmon[i];
    if (!info.mon[i].empty()) settings.long_month_names[i] = info.mon[i];
  }
  for (std::size_t i = 0; i < 7; ++i) {
    if (!info.abday[i].empty()) settings.short_day_names[i] = info.abday[i];
    if (!info.day[i].empty()) settings.long_day_names[i] = info.day[i];
  }
  return settings;
}

DateSettings DateSettingsFromLocale() {
  // A plain locale gives the defaults whatever it holds: it is not loaded
  // (the locale archive mapped, its aliases read), which a short run would
  // otherwise do for nothing.
  if (IsPlainLocaleName(EnvironmentTimeLocale())) return DateSettings{};
  locale_t locale = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return DateSettings{};
#ifdef _NL_LOCALE_NAME
  const char* name = ::nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), locale);
#else
  const char* name = EnvironmentTimeLocale().data();
#endif
  if (name == nullptr || IsPlainLocaleName(name)) {
    ::freelocale(locale);
    return DateSettings{};
  }
  auto item = [locale](nl_item what) {
    const char* text = ::nl_langinfo_l(what, locale);
    return std::string(text == nullptr ? "" : text);
  };
  LocaleTimeInfo info;
  info.d_fmt = item(D_FMT);
  info.t_fmt = item(T_FMT);
  info.t_fmt_ampm = item(T_FMT_AMPM);
  info.am_str = item(AM_STR);
  info.pm_str = item(PM_STR);
  static constexpr nl_item kAbMon[12] = {ABMON_1, ABMON_2,  ABMON_3,  ABMON_4,
                                         ABMON_5, ABMON_6,  ABMON_7,  ABMON_8,
                                         ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static constexpr nl_item kMon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                       MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static constexpr nl_item kAbDay[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4,
                                        ABDAY_5, ABDAY_6, ABDAY_7};
  static constexpr nl_item kDay[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  for (std::size_t i = 0; i < 12; ++i) {
    info.abmon[i] = item(kAbMon[i]);
    info.mon[i] = item(kMon[i]);
  }
  for (std::size_t i = 0; i < 7; ++i) {
    info.abday[i] = item(kAbDay[i]);
    info.day[i] = item(kDay[i]);
  }
  ::freelocale(locale);
  return DateSettingsFromTimeInfo(info);
}

const DateSettings& CurrentDateSettings() {
  auto& slot = SettingsSlot();
  if (!slot) slot = DateSettingsFromLocale();
  return *slot;
}

void SetDateSettings(const DateSettings& settings) { SettingsSlot() = settings; }

void ReloadDateSettings() { SettingsSlot() = DateSettingsFromLocale(); }

}  // namespace vekpage
