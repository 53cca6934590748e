/*
 * Builds the date text of a printed page from a DOS time and a set of date settings. FileStamp
 * fetches a file's time and the current settings and passes both to FormatDateStamp, which joins
 * the two halves. The date half comes from walking a format string, the time half from separate
 * flags and separators, so the format string has no say in how the time looks. Nothing is kept
 * here between calls.
 */
#include "print/date_stamp.h"

#include <cstdio>
#include <string>

#include "source/source_errors.h"

namespace vekpage {

namespace {

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

std::string FormatShortDate(const DosDateTime& time, const DateSettings& settings) {
  const std::string& format = settings.short_date_format;
  std::string out;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '\'' || c == '"') {
      // Quoted text is copied without its quotes and not read as a pattern, so the d of 'de' stays
      // a letter. Without a closing quote, the rest of the format is text.
      const auto close = format.find(c, i + 1);
      const auto end = close == std::string::npos ? format.size() : close;
      out.append(format, i + 1, end - i - 1);
      i = close == std::string::npos ? format.size() : close + 1;
      continue;
    }
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == 'd' || lower == 'm' || lower == 'y') {
      std::size_t count = 0;
      // The length of the run picks the form. Capitals and small letters count as one run, so "Dd"
      // is a two-digit day.
      while (i < format.size() &&
             (format[i] == lower || format[i] == lower - 'a' + 'A')) {
        ++count;
        ++i;
      }
      if (lower == 'y') {
        // A single y also gives two digits; three or more give the whole year.
        out += count <= 2 ? TwoDigits(time.year % 100) : std::to_string(time.year);
      } else if (lower == 'd') {
        if (count == 1) {
          out += std::to_string(time.day);
        } else if (count == 2) {
          out += TwoDigits(time.day);
        } else {
          const auto& names =
              count == 3 ? settings.short_day_names : settings.long_day_names;
          out += names[static_cast<std::size_t>(time.weekday % 7)];
        }
      } else {
        if (count == 1) {
          out += std::to_string(time.month);
        } else if (count == 2) {
          out += TwoDigits(time.month);
        } else {
          const auto& names =
              count == 3 ? settings.short_month_names : settings.long_month_names;
          // Months count from 1 and the names from 0: March gives (3 + 11) % 12 = 2.
          out += names[static_cast<std::size_t>((time.month + 11) % 12)];
        }
      }
      continue;
    }
    if (c == '/') {
      out += settings.date_separator;
    } else {
      out += c;
    }
    ++i;
  }
  return out;
}

std::string FormatLongTime(const DosDateTime& time, const DateSettings& settings) {
  int hour = time.hour;
  std::string designator;
  if (settings.twelve_hour_clock) {
    designator = hour < 12 ? settings.am_string : settings.pm_string;
    // The designator is already chosen, which needs the 24-hour value. Hours 0 and 12 both reduce
    // to 0 and show as 12; 14 shows as 2.
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::string text = settings.hour_leading_zero ? TwoDigits(hour) : std::to_string(hour);
  text += settings.time_separator + TwoDigits(time.minute) + settings.time_separator +
          TwoDigits(time.second);
  if (!settings.twelve_hour_clock) return text;
  return settings.designator_first ? designator + " " + text : text + " " + designator;
}

}  // namespace

std::string FormatDateStamp(const DosDateTime& time, const DateSettings& settings) {
  std::string stamp = FormatShortDate(time, settings);
  if (time.hour != 0 || time.minute != 0 || time.second != 0) {
    stamp += ' ';
    stamp += FormatLongTime(time, settings);
  }
  return stamp;
}

std::string FileStamp(const std::string& path) {
  const auto time = FileDosTime(path);
  if (!time) throw EConvertError(kInvalidDateEncode);
  return FormatDateStamp(*time, CurrentDateSettings());
}

}  // namespace vekpage
