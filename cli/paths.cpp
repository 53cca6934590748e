/*
 * Makes names absolute, asking for the process's current folder only when a relative name comes
 * without one.
 */
#include "cli/paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "source/file_names.h"

namespace vekpage {

std::string LogicalCurrentDir() {
  const char* pwd = std::getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/') {
    const std::string candidate(pwd);
    // "/a/./b" is refused, but "/a/.config" passes, since a slash or the end must follow the dots.
    const bool plain = candidate.find("/./") == std::string::npos &&
                       candidate.find("/../") == std::string::npos &&
                       !candidate.ends_with("/.") && !candidate.ends_with("/..");
    struct stat named {};
    struct stat here {};
    // Equal device and inode mean the same folder. stat() follows links, so a link's name can
    // match while an outdated $PWD fails.
    if (plain && stat(pwd, &named) == 0 && stat(".", &here) == 0 &&
        named.st_dev == here.st_dev && named.st_ino == here.st_ino) {
      return candidate;
    }
  }
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::current_path(error);
  if (error) throw std::runtime_error(error.message());
  return dir.string();
}

std::string AbsoluteArgument(const std::string& name, const std::string& current_dir) {
  // Comes first, or "-" would become a file under the folder.
  if (name == "-") return name;
  if (!name.empty() && name[0] == '/') return CleanPath(name, "/", DotDot::kKeep);
  return CleanPath(name, current_dir.empty() ? LogicalCurrentDir() : current_dir,
                   DotDot::kKeep);
}

}  // namespace vekpage
