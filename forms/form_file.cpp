#include "forms/form_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "source/byte_source.h"
#include "forms/form_scratch.h"
#include "source/source_errors.h"

namespace vekpage {
namespace {

constexpr char kScratchLeafName[] = "X.TXT";
constexpr std::size_t kSinkBufferSize = 64 * 1024;

bool IsFolder(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The form file, read through its own descriptor. A shared advisory lock is
// taken so that the file cannot be the scratch file that this or another
// vekpage is writing (whose writer holds an exclusive lock).
class FormFileSource : public ByteSource {
 public:
  explicit FormFileSource(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO; reads block again
    // below.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw EFOpenError("Cannot open file " + path);
    struct stat st;
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode) ||
        ::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
      Release();
      throw EFOpenError("Cannot open file " + path);
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  }
  ~FormFileSource() override { Release(); }
  FormFileSource(const FormFileSource&) = delete;
  FormFileSource& operator=(const FormFileSource&) = delete;

  std::size_t Read(char* buffer, std::size_t n) override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) throw EInOutError(InOutCodeFromErrno(errno, std::string()));
    }
  }

  // Nothing read can be lost by a failed close, so it is not reported.
  void Close() override { Release(); }

 private:
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
};

// The scratch file, opened without following links, refused unless it is a
// regular file of the current user, locked exclusively (a vekpage printing
// from it holds a shared lock) and only then emptied. Text is buffered and
// written in large pieces.
class ScratchFileSink : public TextSink {
 public:
  explicit ScratchFileSink(const std::string& path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                 0600);
    if (fd_ < 0) throw EFCreateError("Cannot create file " + path);
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd_, 0) != 0) {
      Release();
      throw EFCreateError("Cannot create file " + path);
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    buffer_.reserve(kSinkBufferSize);
  }
  ~ScratchFileSink() override { Release(); }
  ScratchFileSink(const ScratchFileSink&) = delete;
  ScratchFileSink& operator=(const ScratchFileSink&) = delete;

  void Write(std::string_view text) override {
    if (buffer_.size() + text.size() > kSinkBufferSize) Flush();
    if (text.size() >= kSinkBufferSize) {
      WriteAll(text);
    } else {
      buffer_.append(text);
    }
  }

  void Flush() {
    std::string pending;
    pending.swap(buffer_);
    buffer_.reserve(kSinkBufferSize);
    WriteAll(pending);
  }

  // Closes the file; false when the system reports that the text could not
  // be stored.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  void WriteAll(std::string_view text) {
    while (!text.empty()) {
      const ssize_t put = ::write(fd_, text.data(), text.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) throw EWriteError(kStreamWriteError);
      text.remove_prefix(static_cast<std::size_t>(put));
    }
  }

  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::string buffer_;
};

}  // namespace

std::string ScratchFileNameFor(const char* tmpdir, const char* default_folder) {
  std::string folder;
  if (tmpdir != nullptr && *tmpdir != '\0') {
    folder = tmpdir;
  } else if (IsFolder(default_folder)) {
    folder = default_folder;
  } else {
    return kScratchLeafName;
  }
  // One separator between folder and name, also for "/" or "dir/".
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.back() != '/') folder.push_back('/');
  return folder + kScratchLeafName;
}

std::string ScratchFileName() {
  return ScratchFileNameFor(std::getenv("TMPDIR"), "/tmp");
}

std::string ConvertFormFile(const std::string& file_name) {
  const std::string scratch_name = ScratchFileName();
  // Declared in this order, so the scratch file is released before the form
  // file on every path.
  FormFileSource form(file_name);
  ScratchFileSink scratch(scratch_name);
  std::exception_ptr failure;
  try {
    FormResourceToText(form, scratch);
    scratch.Flush();
  } catch (...) {
    failure = std::current_exception();
    // Keep the text made up to the failure; a second write failure changes
    // nothing about the error already on its way.
    try {
      scratch.Flush();
    } catch (const EWriteError&) {
    }
  }
  const bool stored = scratch.Close();
  form.Close();
  if (failure) std::rethrow_exception(failure);
  if (!stored) throw EWriteError(kStreamWriteError);
  return scratch_name;
}

}  // namespace vekpage
