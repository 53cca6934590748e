#ifndef VEKPAGE_SOURCE_BYTE_SOURCE_H_
#define VEKPAGE_SOURCE_BYTE_SOURCE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace vekpage {

// A sequential source of bytes, so that readers can be fed from memory in
// tests, with short reads and failures forced.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to `n` bytes of `buffer` and returns how many it gave; fewer than
  // `n` is not the end. 0 (with n > 0) means the data has ended. A failure
  // raises EInOutError with the result code (InOutCodeFromErrno).
  virtual std::size_t Read(char* buffer, std::size_t n) = 0;
  // Releases the source. A failure raises EInOutError; the source is released
  // even then. Called at most once; the destructor releases silently.
  virtual void Close() {}
};

// A file opened for reading, with a shared advisory lock (flock) held while it
// is open. Does not follow the lock of other programs: a writer that takes no
// lock is not held off. A regular file is read to the size it had at the
// open once a read gives fewer bytes than asked at that size: what is
// appended after that is not read.
class FileByteSource : public ByteSource {
 public:
  // Raises EInOutError with the code of the failed open, and holds nothing
  // then: 5 for a folder; 32 when another open file holds an exclusive flock
  // on it (someone is writing it). A file system that cannot lock at all is
  // read without the lock. The open never waits: a named pipe with no writer
  // opens at once and reads as empty.
  explicit FileByteSource(const std::string& path);
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  std::size_t Read(char* buffer, std::size_t n) override;
  void Close() override;

  // What was opened, as the open descriptor says.
  const struct stat& Status() const { return status_; }

 private:
  int fd_ = -1;
  std::string path_;
  struct stat status_ {};
  off_t read_ = 0;       // bytes read so far
  bool at_end_ = false;  // a regular file read to its size, short of a read
};

// An open file read from its first byte with positioned reads (pread), so
// that the descriptor's offset neither matters nor moves. Owns `fd`: Close and
// the destructor close it, which releases any lock held on it.
class PositionalByteSource : public ByteSource {
 public:
  explicit PositionalByteSource(int fd) : fd_(fd) {}
  ~PositionalByteSource() override;
  PositionalByteSource(const PositionalByteSource&) = delete;
  PositionalByteSource& operator=(const PositionalByteSource&) = delete;

  std::size_t Read(char* buffer, std::size_t n) override;
  // Nothing read can be lost by a failed close, so it is not reported.
  void Close() override;

 private:
  int fd_;
  off_t offset_ = 0;
};

// Bytes held in memory. `max_chunk` limits every read (short reads; 0 means
// no limit). When fail_code != 0, reads give at most the first `fail_after`
// bytes and every read after them raises EInOutError(fail_code).
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string data, std::size_t max_chunk = 0,
                            std::size_t fail_after = 0, int fail_code = 0)
      : data_(std::move(data)),
        max_chunk_(max_chunk),
        fail_after_(fail_after),
        fail_code_(fail_code) {}

  std::size_t Read(char* buffer, std::size_t n) override;

 private:
  std::string data_;
  std::size_t pos_ = 0;
  std::size_t max_chunk_;
  std::size_t fail_after_;
  int fail_code_;
};

}  // namespace vekpage

#endif  // VEKPAGE_SOURCE_BYTE_SOURCE_H_
