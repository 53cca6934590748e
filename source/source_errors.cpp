#include "source/source_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace vekpage {

std::string InOutMessage(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 100:
      return "Read beyond end of file";
    case 101:
      return "Disk full";
    case 106:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

EInOutError::EInOutError(int code)
    : std::runtime_error(InOutMessage(code)), code_(code) {}

namespace {

// True when the folder part of `path` does not exist, which makes a missing
// file a missing path.
bool FolderMissing(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return false;
  struct stat st;
  return ::stat(path.substr(0, slash).c_str(), &st) != 0;
}

}  // namespace

int InOutCodeFromErrno(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
      return (!path.empty() && FolderMissing(path)) ? 3 : 2;
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOSPC:
      return 101;
    // EIO's number is 5, which would read as "File access denied"; a device
    // that fails a read is a read fault.
    case EIO:
      return kReadFaultCode;
    default:
      return err;
  }
}

}  // namespace vekpage
