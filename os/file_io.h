#ifndef VEKPAGE_OS_FILE_IO_H_
#define VEKPAGE_OS_FILE_IO_H_

// Reads and writes on descriptors, with one rule for every caller: an
// interrupted call (EINTR) is made again; a read that returns nothing is the
// end of the data; a write that takes nothing is a full file (ENOSPC), never
// tried again forever. Failures come back as the errno of the call, so that
// each caller raises its own message; nothing here raises. Thread-safe as
// the system calls are.

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "os/unique_fd.h"

namespace vekpage {

// What a read gave: the bytes read, and the errno of the failure that ended
// it (0 when none).
struct ReadResult {
  std::size_t size = 0;
  int error = 0;
};

// What a read does when a non-blocking descriptor has no data yet (EAGAIN):
// fail with EAGAIN, or wait for data (poll) and read again. Waiting suits a
// descriptor that another program left non-blocking, such as a shared
// standard input.
enum class WhenNoData { kFail, kWait };

// One read(2) of at most `n` bytes into `buffer`. size 0 with error 0 is the
// end of the data (or `n` 0).
ReadResult ReadSome(int fd, char* buffer, std::size_t n,
                    WhenNoData no_data = WhenNoData::kFail);

// One pread(2) of at most `n` bytes at `offset`; the descriptor's own offset
// stays as it is.
ReadResult ReadSomeAt(int fd, char* buffer, std::size_t n, off_t offset);

// Reads until `buffer` holds `n` bytes or the data ends; a size below `n`
// with error 0 is the end of the data. On a failure, size counts the bytes
// read before it.
ReadResult ReadAll(int fd, char* buffer, std::size_t n);

// Reads until `buffer` holds `n` bytes or the data ends, from `offset` on
// (pread(2): the descriptor's own offset stays as it is); sizes and
// failures as ReadAll's.
ReadResult ReadAllAt(int fd, char* buffer, std::size_t n, off_t offset);

// Appends the rest of the data to `out`, read in chunks, until its end or
// until `out` holds more than `limit` bytes (then the caller sees the size
// and the rest stays unread). Returns 0, or the errno of a failed read (what
// was read before it stays in `out`).
int ReadToEnd(int fd, std::string& out, std::size_t limit);

// Writes all `n` bytes of `data`. Returns 0, or the errno of the failure
// (ENOSPC when the file took nothing); part of the data may be written then.
[[nodiscard]] int WriteAll(int fd, const void* data, std::size_t n);

// Writes all `n` bytes of `data` at `offset` (pwrite(2): the descriptor's
// own offset stays as it is); returns as WriteAll.
[[nodiscard]] int WriteAllAt(int fd, const void* data, std::size_t n, off_t offset);

// open(2) made again when interrupted. An empty owner on failure, with errno
// telling why.
UniqueFd OpenFile(const std::string& path, int flags, mode_t mode = 0);

}  // namespace vekpage

#endif  // VEKPAGE_OS_FILE_IO_H_
