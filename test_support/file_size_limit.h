#ifndef VEKPAGE_TEST_SUPPORT_FILE_SIZE_LIMIT_H_
#define VEKPAGE_TEST_SUPPORT_FILE_SIZE_LIMIT_H_

// A file size limit for one scope, so that writes fail as on a full disk;
// for the tests of every folder.

#include <sys/resource.h>

#include <csignal>
#include <stdexcept>

namespace vekpage::test_support {

// Limits the files this process writes to `bytes` (RLIMIT_FSIZE) and ignores
// SIGXFSZ, so that a write past the limit fails with EFBIG instead of ending
// the process; both are put back at the end of the scope.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) throw std::runtime_error("getrlimit");
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved_;
    small.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit");
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  struct rlimit saved_ {};
  void (*old_handler_)(int) = SIG_DFL;
};

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TEST_SUPPORT_FILE_SIZE_LIMIT_H_
