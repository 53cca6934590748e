#ifndef VEKPAGE_SOURCE_FILE_TIME_H_
#define VEKPAGE_SOURCE_FILE_TIME_H_

#include <ctime>
#include <optional>
#include <string>

namespace vekpage {

// A local date and time as the DOS file format holds it: years 1980 to 2107,
// seconds even.
struct DosDateTime {
  int year = 1980;  // 1980 .. 2107
  int month = 1;    // 1 .. 12
  int day = 1;      // 1 .. 31
  int weekday = 0;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;  // even
};

// The local time of `when`, reduced to the DOS format as below; empty
// outside the years 1980 to 2107. Never raises.
std::optional<DosDateTime> DosTimeAt(std::time_t when);

// The last-modification time of `path` (symbolic links followed) in local
// time, reduced to the DOS format (an odd second goes down to the even one).
// Empty when the file is missing or is a folder, or when its time lies
// outside the years 1980 to 2107. Never raises.
std::optional<DosDateTime> FileDosTime(const std::string& path);

// True when `path` names a regular file whose time FileDosTime can give: the
// existence test for a companion form file. Never raises.
bool DatableRegularFileExists(const std::string& path);

}  // namespace vekpage

#endif  // VEKPAGE_SOURCE_FILE_TIME_H_
