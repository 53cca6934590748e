/*
 * Turns a time, or a file's modification time, into local DOS date fields or nothing, with the
 * year range checked in DosTimeAt alone, which FileDosTime calls and DatableRegularFileExists
 * reaches through it.
 */
#include "source/file_time.h"

#include <sys/stat.h>

#include <ctime>
#include <optional>
#include <string>

namespace vekpage {

std::optional<DosDateTime> FileDosTime(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  return DosTimeAt(st.st_mtime);
}

std::optional<DosDateTime> DosTimeAt(std::time_t when) {
  const std::time_t seconds = when;
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  // tm_year counts from 1900, so 80 is 1980; the wider type keeps the addition from overflowing
  // for far-off times.
  const long long year = static_cast<long long>(local.tm_year) + 1900;
  if (year < 1980 || year > 2107) return std::nullopt;
  DosDateTime time;
  time.year = static_cast<int>(year);
  time.month = local.tm_mon + 1;
  time.day = local.tm_mday;
  time.weekday = local.tm_wday;
  time.hour = local.tm_hour;
  time.minute = local.tm_min;
  // The format keeps seconds in steps of two.
  time.second = local.tm_sec - local.tm_sec % 2;
  return time;
}

bool DatableRegularFileExists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return FileDosTime(path).has_value();
}

}  // namespace vekpage
