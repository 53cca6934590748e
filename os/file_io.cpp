/*
 * Wraps the POSIX calls so that callers see neither EINTR nor short transfers they did not ask
 * for. ReadSome and ReadSomeAt return after one successful read; ReadFully repeats either until
 * the buffer is full, the data ends or an error comes. Reads and writes report errors as errno
 * values, with 0 for none.
 */
#include "os/file_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vekpage {

namespace {

// Waits until `fd` can be read; false (errno set) when even waiting fails.
bool WaitReadable(int fd) {
  pollfd wait{fd, POLLIN, 0};
  // An interrupted wait counts as success: ReadSome then reads again and comes back here if there
  // is still no data.
  return ::poll(&wait, 1, -1) >= 0 || errno == EINTR;
}

}  // namespace

ReadResult ReadSome(int fd, char* buffer, std::size_t n, WhenNoData no_data) {
  if (n == 0) return {};
  for (;;) {
    const ssize_t got = ::read(fd, buffer, n);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && no_data == WhenNoData::kWait &&
        WaitReadable(fd)) {
      continue;
    }
    // When the wait failed, errno is poll's rather than read's.
    return {0, errno};
  }
}

ReadResult ReadSomeAt(int fd, char* buffer, std::size_t n, off_t offset) {
  if (n == 0) return {};
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, n, offset);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

namespace {

// Reads until `n` bytes or the end of the data, by `read_some(done)` for
// the bytes after the first `done`.
template <typename ReadFrom>
ReadResult ReadFully(std::size_t n, ReadFrom read_some) {
  ReadResult all;
  while (all.size < n) {
    const ReadResult some = read_some(all.size);
    // The size is added before the error is looked at, so bytes read before a failure are still
    // counted. With n = 10 and reads of 4, 4 and 0 the result is size 8 and no error: the data
    // ended early.
    all.size += some.size;
    if (some.error != 0) {
      all.error = some.error;
      break;
    }
    if (some.size == 0) break;
  }
  return all;
}

}  // namespace

ReadResult ReadAll(int fd, char* buffer, std::size_t n) {
  return ReadFully(
      n, [&](std::size_t done) { return ReadSome(fd, buffer + done, n - done); });
}

ReadResult ReadAllAt(int fd, char* buffer, std::size_t n, off_t offset) {
  return ReadFully(n, [&](std::size_t done) {
    return ReadSomeAt(fd, buffer + done, n - done, offset + static_cast<off_t>(done));
  });
}

int ReadToEnd(int fd, std::string& out, std::size_t limit) {
  char buffer[4096];
  // The limit is tested between reads and a piece is appended whole, so out can end up to 4096
  // bytes past it. A size above limit tells the caller that it was passed. What out held before
  // the call counts too.
  while (out.size() <= limit) {
    const ReadResult some = ReadSome(fd, buffer, sizeof buffer);
    if (some.error != 0) return some.error;
    if (some.size == 0) break;
    out.append(buffer, some.size);
  }
  return 0;
}

int WriteAll(int fd, const void* data, std::size_t n) {
  const char* next = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t put = ::write(fd, next, n);
    // Nothing was written when the call was interrupted, so the same bytes are tried again.
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    // A file that takes nothing more is as full as a full disk.
    if (put == 0) return ENOSPC;
    next += put;
    n -= static_cast<std::size_t>(put);
  }
  return 0;
}

int WriteAllAt(int fd, const void* data, std::size_t n, off_t offset) {
  const char* next = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, next, n, offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;
    next += put;
    offset += put;
    n -= static_cast<std::size_t>(put);
  }
  return 0;
}

UniqueFd OpenFile(const std::string& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

}  // namespace vekpage
