#ifndef VEKPAGE_SOURCE_SPOOLED_COPY_H_
#define VEKPAGE_SOURCE_SPOOLED_COPY_H_

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "os/unique_fd.h"
#include "source/byte_source.h"

namespace vekpage {

// A copy that cannot be made. The message is the reason, made to follow the
// input's name: "cannot keep a copy in FOLDER: REASON" when the temporary
// file cannot be made or written, the system's text ("Input/output error")
// when the input cannot be read.
class ECopyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data of an input that can be read only once (a pipe, a FIFO, a
// terminal), read to its end and kept in an unnamed file (OpenUnnamedFile,
// os/temporary_file.h),
// so that it can be read again from its first byte as often as needed. The
// memory used is one buffer, whatever the size of the data.
class SpooledCopy {
 public:
  // Reads the open descriptor `fd` (borrowed: neither closed nor changed but
  // for its offset) to its end into an unnamed file of `folder`. A descriptor
  // without data yet is waited for. Raises ECopyError.
  static std::unique_ptr<SpooledCopy> Make(int fd, const std::string& folder);

  SpooledCopy(const SpooledCopy&) = delete;
  SpooledCopy& operator=(const SpooledCopy&) = delete;

  // A reader of the copy from its first byte, independent of every other
  // reader. Raises EInOutError when no descriptor is left for it.
  std::unique_ptr<ByteSource> Reader() const;
  std::uint64_t Size() const { return size_; }

 private:
  SpooledCopy(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

  UniqueFd fd_;
  std::uint64_t size_;
};

}  // namespace vekpage

#endif  // VEKPAGE_SOURCE_SPOOLED_COPY_H_
