#ifndef VEKPAGE_PRINT_DATE_STAMP_H_
#define VEKPAGE_PRINT_DATE_STAMP_H_

#include <string>

#include "print/date_settings.h"
#include "source/file_time.h"

namespace vekpage {

// The date in the short date format, then, unless the time is exactly
// 00:00:00, one space and the long time made from the settings.
std::string FormatDateStamp(const DosDateTime& time, const DateSettings& settings);

// FormatDateStamp of FileDosTime(path) with CurrentDateSettings(). Raises
// EConvertError(kInvalidDateEncode) when the file has no DOS time.
std::string FileStamp(const std::string& path);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_DATE_STAMP_H_
