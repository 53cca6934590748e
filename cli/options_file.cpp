#include "cli/options_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vekpage {
namespace {

constexpr std::size_t kLargestOptionsFile = 64 * 1024;

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

std::optional<OptionsFileLocation> FindOptionsFile(const Environment& environment) {
  const char* named = environment("VEKPAGE_OPTIONS_FILE");
  if (named != nullptr && named[0] != '\0') return OptionsFileLocation{named, true};
  const char* config_home = environment("XDG_CONFIG_HOME");
  if (IsAbsolute(config_home)) {
    return OptionsFileLocation{std::string(config_home) + "/vekpage/options", false};
  }
  const char* home = environment("HOME");
  if (IsAbsolute(home)) {
    return OptionsFileLocation{std::string(home) + "/.config/vekpage/options", false};
  }
  return std::nullopt;
}

std::optional<OptionsFile> ReadOptionsFile(const OptionsFileLocation& location) {
  const auto fail = [&location](const std::string& reason) {
    return UsageError("options file " + location.path + ": " + reason);
  };
  // O_NONBLOCK: a FIFO at the name reads as empty instead of stalling the run.
  const int fd = ::open(location.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT && !location.named) return std::nullopt;
    throw fail(std::strerror(errno));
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
