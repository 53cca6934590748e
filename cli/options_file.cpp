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
#include <string_view>
#include <vector>

#include "os/file_io.h"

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

constexpr const char* kNotInOptionsFile[] = {
    "help", "version", "list-languages", "window", "preview", "form-text", "no-config"};

std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// A later choice pushes out an earlier opposite one that `given`, the later
// source's options, does not repeat: -o and -P, -q and -v.
void DropOppositeChoices(const GivenOptions& given, CommandLineOptions& options) {
  const auto drop_if_chosen = [&given](const char* chosen, const char* other,
                                       auto& field) {
    if (given.count(chosen) && !given.count(other)) field = {};
  };
  drop_if_chosen("output", "printer", options.printer);
  drop_if_chosen("printer", "output", options.output);
  drop_if_chosen("quiet", "verbose", options.verbose);
  drop_if_chosen("verbose", "quiet", options.quiet);
}

// Reads the options file's lines into `options`, a later line winning over
// an earlier one; returns what the file gave.
GivenOptions ApplyOptionsFile(const OptionsFile& file, CommandLineOptions& options,
                              const LanguageCheck& check_language) {
  GivenOptions given;
  std::size_t start = 0;
  int line_number = 0;
  while (start < file.text.size()) {
    std::size_t end = file.text.find('\n', start);
    if (end == std::string::npos) end = file.text.size();
    std::string line = Trim(std::string_view(file.text).substr(start, end - start));
    start = end + 1;
    ++line_number;
    if (line.empty() || line[0] == '#') continue;
    // A '#' after a blank starts a comment ("--layout 3 # three columns");
    // one inside a word ("--exclude a#b") is the value's.
    for (std::size_t i = 1; i + 1 < line.size(); ++i) {
      if ((line[i] == ' ' || line[i] == '\t') && line[i + 1] == '#') {
        line = Trim(std::string_view(line).substr(0, i));
        break;
      }
    }
    try {
      if (line[0] != '-') throw UsageError("not an option: " + line);
      // The rest of the line is the option's value, blanks and all; a long
      // option takes it as "--name=value", so --highlight can take one too.
      const std::size_t blank = line.find_first_of(" \t");
      std::vector<std::string> tokens;
      if (blank == std::string::npos) {
        tokens.push_back(line);
      } else if (line[1] == '-') {
        tokens.push_back(line.substr(0, blank) + "=" + Trim(line.substr(blank)));
      } else {
        tokens = {line.substr(0, blank), Trim(line.substr(blank))};
      }
      const std::size_t files_before = options.files.size();
      const GivenOptions line_given = ParseArguments(tokens, options, check_language);
      if (options.files.size() != files_before) {
        throw UsageError("option " + tokens[0] + " takes no value");
      }
      for (const char* name : kNotInOptionsFile) {
        if (line_given.count(name)) {
          throw UsageError("--" + std::string(name) +
                           " does not belong in an options file");
        }
      }
      DropOppositeChoices(line_given, options);
      given.insert(line_given.begin(), line_given.end());
    } catch (const UsageError& e) {
      throw UsageError(file.path + ":" + std::to_string(line_number) + ": " + e.what());
    }
  }
  return given;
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
  const UniqueFd fd = OpenFile(location.path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (!fd) {
    if (errno == ENOENT && !location.named) return std::nullopt;
    throw fail(std::strerror(errno));
  }
  if (const std::string writable = WritableByOthers(fd.Get(), location);
      !writable.empty()) {
    if (warn) {
      warn("options file " + location.path + " ignored: " + writable +
           " is writable by another user");
    }
    return std::nullopt;
  }
  OptionsFile file{location.path, {}};
  if (const int err = ReadToEnd(fd.Get(), file.text, kLargestOptionsFile)) {
    throw fail(std::strerror(err));
  }
  if (file.text.size() > kLargestOptionsFile) throw fail("larger than 64 KiB");
  return file;
}

CommandLineOptions LayerOptionsFile(const OptionsFile& file,
                                    const std::vector<std::string>& args,
                                    const GivenOptions& given,
                                    const LanguageCheck& check_language) {
  CommandLineOptions layered;
  layered.options_file = file.path;
  const GivenOptions from_file = ApplyOptionsFile(file, layered, check_language);
  ParseArguments(args, layered, check_language);
  DropOppositeChoices(given, layered);
  if (from_file.count("paper") && !given.count("paper") && !layered.output) {
    layered.paper.reset();
  }
  // Likewise the file's colour serves highlighted runs only.
  if (from_file.count("color") && !given.count("color") &&
      layered.run.highlight == HighlightMode::kOff) {
    layered.run.color = false;
  }
  return layered;
}

}  // namespace vekpage
