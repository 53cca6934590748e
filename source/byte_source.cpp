#include "source/byte_source.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/file_io.h"
#include "source/source_errors.h"

namespace vekpage {

namespace {

// The code shown for a file that another program holds open for writing.
constexpr int kSharingViolation = 32;

// Raises EInOutError(code) after giving `fd` back, so that a failed open
// holds neither the descriptor nor a lock.
[[noreturn]] void FailOpen(int fd, int code) {
  ::close(fd);
  throw EInOutError(code);
}

}  // namespace

FileByteSource::FileByteSource(const std::string& path) : path_(path) {
  // Opened without waiting: a named pipe that no program writes would
  // otherwise hold the open up for good. Reads wait as usual again below, and
  // such a pipe then reads as empty.
  UniqueFd opened = OpenFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // A file leased by another program (a file server's) is worth the wait:
  // the holder is told and gives way, or the system breaks the lease.
  if (!opened && errno == EWOULDBLOCK) opened = OpenFile(path, O_RDONLY | O_CLOEXEC);
  if (!opened) throw EInOutError(InOutCodeFromErrno(errno, path));
  const int fd = opened.Release();

  // Opening a folder for reading succeeds on Linux; reading it would not.
  struct stat st;
  if (::fstat(fd, &st) != 0) FailOpen(fd, InOutCodeFromErrno(errno, path));
  if (S_ISDIR(st.st_mode)) FailOpen(fd, 5);
  status_ = st;
  // A regular file reads the same with O_NONBLOCK as without: only the
  // other kinds (a pipe) get their waiting reads back.
  if (!S_ISREG(st.st_mode)) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      FailOpen(fd, InOutCodeFromErrno(errno, path));
    }
  }

  // A shared lock lets other readers in and tells lock-taking writers that
  // the file is being read; an exclusive lock held elsewhere means the file
  // is being written, which is refused as a sharing violation. The lock is
  // advisory only, so a file system that cannot lock is read without it.
  int locked;
  do {
    locked = ::flock(fd, LOCK_SH | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0 && errno == EWOULDBLOCK) FailOpen(fd, kSharingViolation);
  fd_ = fd;
}

FileByteSource::~FileByteSource() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t FileByteSource::Read(char* buffer, std::size_t n) {
  if (at_end_ || n == 0) return 0;
  const ReadResult got = ReadSome(fd_, buffer, n);
  if (got.error != 0) throw EInOutError(InOutCodeFromErrno(got.error, std::string()));
  read_ += static_cast<off_t>(got.size);
  // A regular file that gave fewer bytes than asked, its size at the open
  // in all, is at its end: no read more to hear it say so. (A file of the
  // kernel's, /proc's, has no size and is read until it gives nothing.)
  at_end_ = S_ISREG(status_.st_mode) && status_.st_size > 0 && got.size < n &&
            read_ == status_.st_size;
  return got.size;
}

void FileByteSource::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  // close(2) releases the descriptor and the lock even when it reports a
  // failure, so it is never retried; EINTR loses nothing from a file that was
  // only read.
  if (::close(fd) != 0 && errno != EINTR) {
    throw EInOutError(InOutCodeFromErrno(errno, std::string()));
  }
}

PositionalByteSource::~PositionalByteSource() { Close(); }

std::size_t PositionalByteSource::Read(char* buffer, std::size_t n) {
  const ReadResult got = ReadSomeAt(fd_, buffer, n, offset_);
  if (got.error != 0) throw EInOutError(InOutCodeFromErrno(got.error, std::string()));
  offset_ += static_cast<off_t>(got.size);
  return got.size;
}

void PositionalByteSource::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::size_t MemoryByteSource::Read(char* buffer, std::size_t n) {
  std::size_t limit = data_.size();
  if (fail_code_ != 0) {
    if (pos_ >= fail_after_) throw EInOutError(fail_code_);
    limit = std::min(limit, fail_after_);
  }
  std::size_t count = std::min(n, limit - pos_);
  if (max_chunk_ != 0) count = std::min(count, max_chunk_);
  if (count != 0) std::memcpy(buffer, data_.data() + pos_, count);
  pos_ += count;
  return count;
}

}  // namespace vekpage
