#ifndef VEKPAGE_SOURCE_SOURCE_ERRORS_H_
#define VEKPAGE_SOURCE_SOURCE_ERRORS_H_

#include <stdexcept>
#include <string>

namespace vekpage {

// An input/output failure of the source line stream. `code` is the stream's
// result code; the message is the code's text: 2 "File not found",
// 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input",
// any other "I/O error %d".
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int code);
  int code() const { return code_; }

 private:
  int code_;
};

// The message of an input/output result code, as above.
std::string InOutMessage(int code);

// The result code for a failed system call: ENOENT 2 (3 when `path` names a
// folder that does not exist), ENOTDIR 3, EACCES, EPERM and EISDIR 5, EMFILE and ENFILE
// 4, ENOSPC 101, EIO 30 (a read fault); any other errno is its own code. `path` may be
// empty when no name is involved.
int InOutCodeFromErrno(int err, const std::string& path);
inline constexpr int kReadFaultCode = 30;

// A date or time that cannot be converted: "Invalid argument to date encode".
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kInvalidDateEncode[] = "Invalid argument to date encode";

// File stream and form-stream failures of the form-file conversion.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// "Cannot open file %s".
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// "Cannot create file %s".
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// "Invalid stream format", "Stream read error", "Invalid property value".
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// "Stream write error".
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// "Invalid stream format" for a missing resource header.
class EInvalidImage : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

inline constexpr char kInvalidStreamFormat[] = "Invalid stream format";
inline constexpr char kStreamReadError[] = "Stream read error";
inline constexpr char kInvalidPropertyValue[] = "Invalid property value";
inline constexpr char kStreamWriteError[] = "Stream write error";

}  // namespace vekpage

#endif  // VEKPAGE_SOURCE_SOURCE_ERRORS_H_
