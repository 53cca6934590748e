#ifndef VEKPAGE_PRINT_TEST_SUPPORT_H_
#define VEKPAGE_PRINT_TEST_SUPPORT_H_

// Helpers of the print tests, beside the shared ones of test_support: files
// with a chosen modification time, listing geometries, and the recording
// device's log lines.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "device/recording_device.h"
#include "print/listing_geometry.h"
#include "source/file_time.h"
#include "test_support/files.h"
#include "test_support/temp_dir.h"

namespace vekpage::test_support {

// Seconds since the epoch for a local date and time.
inline std::time_t LocalTime(int year, int month, int day, int hour, int minute,
                             int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

inline void SetModificationTime(const std::string& path, std::time_t when) {
  struct timespec times[2];
  times[0].tv_sec = when;
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::runtime_error("utimensat failed for " + path);
  }
}

// The default stamp time of the test files: 2024-03-05 (a Tuesday) 14:05:08.
inline std::time_t DefaultFileTime() { return LocalTime(2024, 3, 5, 14, 5, 8); }
inline constexpr char kDefaultStamp[] = "3/5/24 2:05:08 pm";

// That day, 2024-03-05 (a Tuesday), at the time given, as a DOS time.
inline DosDateTime StampTime(int hour, int minute, int second) {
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

// WriteFile, with the file's modification time set to `when`.
inline std::string WriteDatedFile(const std::string& path, std::string_view bytes,
                                  std::time_t when = DefaultFileTime()) {
  SetModificationTime(WriteFile(path, bytes), when);
  return path;
}

// `count` lines "line 1" ... "line <count>", each ended by LF.
inline std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

inline std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A listing geometry from its fields, in the order ListingGeometry declares
// them.
inline ListingGeometry Geometry(int left, int columns, int width, int chars, int height,
                                int lines, int char_width = 0) {
  ListingGeometry g;
  g.left_offset = left;
  g.column_count = columns;
  g.column_width = width;
  g.chars_per_line = chars;
  g.line_height = height;
  g.lines_per_page = lines;
  g.char_width = char_width;
  return g;
}

// One "text" line of the recording device's log, with its line end.
inline std::string Text(int x, int y, std::string_view text) {
  return "text " + std::to_string(x) + "," + std::to_string(y) + " " + QuoteForLog(text) +
         "\n";
}

// The "text" lines of lines `first` .. `last` of NumberedLines on one page of
// two columns of eight rows, 100 units apart, the first column at `left`,
// rows from y = 20 in steps of 10.
inline std::string PageLines(int first, int last, int left) {
  std::string out;
  for (int line = first; line <= last; ++line) {
    const int index = line - first;
    out += Text(left + (index / 8) * 100, 20 + (index % 8) * 10,
                "line " + std::to_string(line));
  }
  return out;
}

}  // namespace vekpage::test_support

namespace vekpage {

// How a test failure shows a geometry.
inline void PrintTo(const ListingGeometry& g, std::ostream* out) {
  *out << "{left_offset " << g.left_offset << ", column_count " << g.column_count
       << ", column_width " << g.column_width << ", chars_per_line " << g.chars_per_line
       << ", line_height " << g.line_height << ", lines_per_page " << g.lines_per_page
       << ", char_width " << g.char_width << "}";
}

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_TEST_SUPPORT_H_
