#include "cli/options_file.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace vekpage {
namespace {

constexpr std::size_t kLargestOptionsFile = 64 * 1024;

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether the group `gid` is the user's own: the user's primary group with
// no other member (as a user private group is).
bool OwnGroup(gid_t gid) {
  if (gid != ::getegid()) return false;
  const passwd* user = ::getpwuid(::geteuid());
  if (user == nullptr || user->pw_gid != gid) return false;
  const std::string name = user->pw_name;
  const group* entry = ::getgrgid(gid);
  if (entry == nullptr) return false;
  for (char** member = entry->gr_mem; *member != nullptr; ++member) {
    if (name != *member) return false;
  }
  return true;
}

// Whether a user other than this one (or root) could change what `st`
// describes: its owner, or through its group or other write bits. A sticky
// folder lets others add names but not replace the owner's.
bool OthersCanWrite(const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return true;
  if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) return false;
  if ((st.st_mode & S_IWOTH) != 0) return true;
  return (st.st_mode & S_IWGRP) != 0 && !OwnGroup(st.st_gid);
}

// The real path of `path`, or empty.
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                   &std::free);
  return real ? std::string(real.get()) : std::string();
}

// The first of the file (open as `fd`) and the folders that hold it that
// another user could write, or empty.
std::string WritableByOthers(int fd, const OptionsFileLocation& location) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return "";
  // The null device reads as empty whoever writes to it.
  if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) return "";
  if (OthersCanWrite(st)) return location.path;
  std::vector<std::string> folders{FolderOf(location.path)};
  const std::string real = RealPath(location.path);
  if (!real.empty()) folders.push_back(FolderOf(real));
  if (!location.config_home.empty()) folders.push_back(location.config_home);
  for (const std::string& folder : folders) {
    if (::stat(folder.c_str(), &st) == 0 && OthersCanWrite(st)) return folder;
  }
  return "";
}

}  // namespace

std::optional<OptionsFileLocation> FindOptionsFile(const Environment& environment) {
  const char* named = environment("VEKPAGE_OPTIONS_FILE");
  if (named != nullptr && named[0] != '\0') return OptionsFileLocation{named, true};
  const char* config_home = environment("XDG_CONFIG_HOME");
  if (IsAbsolute(config_home)) {
    return OptionsFileLocation{std::string(config_home) + "/vekpage/options", false,
                               config_home};
  }
  const char* home = environment("HOME");
  if (IsAbsolute(home)) {
    return OptionsFileLocation{std::string(home) + "/.config/vekpage/options", false,
                               std::string(home) + "/.config"};
  }
  return std::nullopt;
}

std::optional<OptionsFile> ReadOptionsFile(const OptionsFileLocation& location,
                                           const OptionsFileWarning& warn) {
  const auto fail = [&location](const std::string& reason) {
    return UsageError("options file " + location.path + ": " + reason);
  };
  // O_NONBLOCK: a FIFO at the name reads as empty instead of stalling the run.
  const int fd = ::open(location.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT && !location.named) return std::nullopt;
    throw fail(std::strerror(errno));
  }
  if (const std::string writable = WritableByOthers(fd, location); !writable.empty()) {
    ::close(fd);
    if (warn) {
      warn("options file " + location.path + " ignored: " + writable +
           " is writable by another user");
    }
    return std::nullopt;
  }
  OptionsFile file{location.path, {}};
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      throw fail(std::strerror(err));
    }
    if (n == 0) break;
    file.text.append(buffer, static_cast<std::size_t>(n));
    if (file.text.size() > kLargestOptionsFile) {
      ::close(fd);
      throw fail("larger than 64 KiB");
    }
  }
  ::close(fd);
  return file;
}

}  // namespace vekpage
