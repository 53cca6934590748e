#include "os/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace vekpage {

void UniqueFd::Reset(int fd) noexcept {
  if (fd_ >= 0 && fd_ != fd) {
    // errno is left as it was: a caller may be about to report it.
    const int saved = errno;
    ::close(fd_);
    errno = saved;
  }
  fd_ = fd;
}

int UniqueFd::Close() noexcept {
  const int fd = Release();
  if (fd < 0) return 0;
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace vekpage
