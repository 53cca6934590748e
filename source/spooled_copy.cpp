#include "source/spooled_copy.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "source/source_errors.h"

namespace vekpage {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;

// Closes `fd` on every way out of a scope that may raise.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Reads once, retrying interruptions, and waiting on a descriptor that
// another program left non-blocking (a shared standard input may be).
ssize_t ReadSome(int fd, char* buffer, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, n);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd wait{fd, POLLIN, 0};
      if (::poll(&wait, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return -1;
  }
}

void WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, data, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) throw std::system_error(errno, std::generic_category());
    // A file that takes nothing more is as full as a full disk.
    if (put == 0) throw std::system_error(ENOSPC, std::generic_category());
    data += put;
    n -= static_cast<std::size_t>(put);
  }
}

std::string CannotKeep(const std::string& folder, int err) {
  return "cannot keep a copy in " + folder + ": " + std::strerror(err);
}

}  // namespace

std::string TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

int OpenUnnamedFile(const std::string& folder, bool use_o_tmpfile) {
  // The same switch as the output files': named files everywhere, as on a
  // file system without unnamed ones.
  const char* named_only = std::getenv("VEKPAGE_NO_UNNAMED_FILES");
  if (named_only != nullptr && *named_only != '\0' && std::string(named_only) != "0") {
    use_o_tmpfile = false;
  }
  if (use_o_tmpfile) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Kernels and file systems without unnamed files answer with one of
    // these; anything else (a missing folder, no room) would fail for a
    // name as well.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      throw std::system_error(errno, std::generic_category());
    }
  }
  std::string name = folder + "/.vekpage-XXXXXX";
  // The name lives from one call to the next; the signals that end a run
  // wait until it is gone, so that it is never left behind.
  sigset_t ending, saved;
  sigemptyset(&ending);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal);
  pthread_sigmask(SIG_BLOCK, &ending, &saved);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  const int err = fd < 0 ? errno : ::unlink(name.c_str()) != 0 ? errno : 0;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (err != 0) {
    if (fd >= 0) ::close(fd);
    throw std::system_error(err, std::generic_category());
  }
  return fd;
}

std::unique_ptr<SpooledCopy> SpooledCopy::Make(int fd, const std::string& folder) {
  int copy_fd;
  try {
    copy_fd = OpenUnnamedFile(folder);
  } catch (const std::system_error& e) {
    throw ECopyError(CannotKeep(folder, e.code().value()));
  }
  FdCloser copy(copy_fd);
  std::vector<char> buffer(kCopyChunk);
  std::uint64_t size = 0;
  for (;;) {
    const ssize_t got = ReadSome(fd, buffer.data(), buffer.size());
    if (got < 0) throw ECopyError(std::strerror(errno));
    if (got == 0) break;
    try {
      WriteAll(copy_fd, buffer.data(), static_cast<std::size_t>(got));
    } catch (const std::system_error& e) {
      throw ECopyError(CannotKeep(folder, e.code().value()));
    }
    size += static_cast<std::uint64_t>(got);
  }
  return std::unique_ptr<SpooledCopy>(new SpooledCopy(copy.Release(), size));
}

SpooledCopy::~SpooledCopy() { ::close(fd_); }

std::unique_ptr<ByteSource> SpooledCopy::Reader() const {
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw EInOutError(InOutCodeFromErrno(errno, std::string()));
  return std::make_unique<PositionalByteSource>(fd);
}

}  // namespace vekpage
