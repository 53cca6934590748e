#include "os/temporary_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>

#include "os/signals_held.h"

namespace vekpage {

namespace {

// Tries for a fresh name before giving up on a folder full of them.
constexpr int kNameAttempts = 100;

// The kernel's randomness, as std::random_device would read it; but its
// set-up first asks the processor which sources it has (cpuid), which a
// virtual machine answers slowly, on every run that writes a file.
std::uint64_t NameSeed() {
  std::uint64_t seed = 0;
  if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) == sizeof seed) return seed;
  return std::random_device{}();
}

}  // namespace

std::string TemporaryFolderFrom(const char* tmpdir) {
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

std::string TemporaryFolder() { return TemporaryFolderFrom(std::getenv("TMPDIR")); }

std::string ScratchFolderForChildren(const std::string& memory) {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  struct stat st {};
  if (::stat(memory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      ::access(memory.c_str(), W_OK | X_OK) == 0) {
    return memory;
  }
  return "/tmp";
}

bool UnnamedFilesDisabled() {
  const char* value = std::getenv("VEKPAGE_NO_UNNAMED_FILES");
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

std::string HiddenNameIn(const std::string& folder) {
  // One generator per thread: no lock, and no two threads share a state.
  thread_local std::mt19937_64 random{NameSeed()};
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = folder + "/.vekpage-";
  for (int i = 0; i < 10; ++i) name += kChars[random() % (sizeof kChars - 1)];
  return name;
}

UniqueFd OpenUnnamedFile(const std::string& folder, const UnnamedFileOptions& options) {
  const int access = options.access == FileAccess::kWriteOnly ? O_WRONLY : O_RDWR;
  if (options.use_o_tmpfile && !UnnamedFilesDisabled()) {
    UniqueFd fd(::open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, 0600));
    if (fd) return fd;
    // Kernels and file systems without unnamed files answer with one of
    // these; anything else (a missing folder, no room) would fail for a
    // name as well.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      throw ETemporaryFile(errno, folder);
    }
  }
  std::string name;
  int err = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && err == EEXIST; ++attempt) {
    // The name lives from one call to the next; the signals that end a run
    // wait until it is gone or in the caller's hands.
    SignalsHeld held;
    name = HiddenNameIn(folder);
    UniqueFd fd(::open(name.c_str(), O_CREAT | O_EXCL | access | O_CLOEXEC, 0600));
    if (!fd) {
      err = errno;
      continue;
    }
    if (options.keep_name) {
      options.keep_name(name);
      return fd;
    }
    if (::unlink(name.c_str()) == 0) return fd;
    err = errno;
    break;
  }
  throw ETemporaryFile(err, name);
}

int NameUnnamedFile(int fd, const std::string& folder, const NameHandler& named) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  int err = EEXIST;
  for (int attempt = 0; attempt < kNameAttempts && err == EEXIST; ++attempt) {
    SignalsHeld held;
    const std::string name = HiddenNameIn(folder);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) ==
        0) {
      if (named) named(name);
      return 0;
    }
    err = errno;
  }
  return err;
}

}  // namespace vekpage
