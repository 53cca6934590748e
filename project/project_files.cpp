#include "project/project_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vekpage {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// What a child process wrote and how it ended.
struct ChildResult {
  bool started = false;  // false when the program could not be run
  int status = -1;       // the exit status
  std::string out;
  std::string err;
};

// Runs `args` (args[0] looked up on PATH) with no shell, stdin from
// /dev/null, and collects its output. The user's git settings for another
// repository (GIT_DIR and the like) are not passed on.
ChildResult RunChild(const std::vector<std::string>& args) {
  ChildResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return result;
  }
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out_pipe[1], 1) < 0 ||
        ::dup2(err_pipe[1], 2) < 0) {
      ::_exit(126);
    }
    for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE",
                             "GIT_OBJECT_DIRECTORY", "GIT_CEILING_DIRECTORIES"}) {
      ::unsetenv(name);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid < 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
  }
  // Both pipes are read as they fill, so that neither stream can block the
  // child.
  std::array<pollfd, 2> fds{pollfd{out_pipe[0], POLLIN, 0},
                            pollfd{err_pipe[0], POLLIN, 0}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  int open_fds = 2;
  std::array<char, 65536> buffer;
  while (open_fds > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return result;
  result.started = true;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Joined(const std::string& folder, const std::string& relative) {
  if (!folder.empty() && folder.back() == '/') return folder + relative;
  return folder + "/" + relative;
}

// The real path of `path`, or empty.
std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr),
                                                   &std::free);
  return real ? std::string(real.get()) : std::string();
}

// Whether `path` is a regular file, or a link to a regular file inside the
// folder whose real path is `root`.
bool CountsAsFile(const std::string& path, const std::string& root) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode)) return true;
  if (!S_ISLNK(st.st_mode)) return false;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const std::string target = RealPath(path);
  return !target.empty() && target.size() > root.size() &&
         target.compare(0, root.size(), root) == 0 &&
         (root == "/" || target[root.size()] == '/');
}

// Whether the exclude `glob` leaves out every file under the folder
// `relative`: it matches the folder itself (and so, as a leading part, all
// beneath it), or it ends in "/**" and matches a file right in the folder,
// where the "/**" takes whatever follows the folder.
bool ExcludesAllUnder(std::string_view glob, const std::string& relative) {
  if (MatchesGlob(glob, relative)) return true;
  return glob.ends_with("/**") && MatchesGlob(glob, relative + "/x");
}

// The files of the tree under `folder`/`relative`, hidden ones left out. A
// subfolder that an exclude leaves out whole is not read at all.
void Walk(const std::string& folder, const std::string& relative, const std::string& root,
          const std::vector<std::string>& exclude, std::vector<FoundFile>& found) {
  const std::string dir_path = relative.empty() ? folder : Joined(folder, relative);
  DIR* dir = ::opendir(dir_path.c_str());
  if (dir == nullptr) {
    throw EFolderError("Cannot read folder " + dir_path + ": " + ErrnoText(errno));
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0)
    throw EFolderError("Cannot read folder " + dir_path + ": " + ErrnoText(err));
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string child = relative.empty() ? name : relative + "/" + name;
    const std::string path = Joined(folder, child);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (std::none_of(exclude.begin(), exclude.end(), [&child](const std::string& glob) {
            return ExcludesAllUnder(glob, child);
          })) {
        Walk(folder, child, root, exclude, found);
      }
    } else if (CountsAsFile(path, root)) {
      found.push_back({path, child});
    }
  }
}

// The files git tracks under `folder`; false when the folder is in no work
// tree (or git cannot be run).
bool TrackedFiles(const std::string& folder, const std::string& root,
                  std::vector<FoundFile>& found) {
  const ChildResult inside =
      RunChild({"git", "-C", folder, "rev-parse", "--is-inside-work-tree"});
  if (!inside.started || inside.status != 0 || inside.out != "true\n") return false;
  const ChildResult listed =
      RunChild({"git", "-C", folder, "-c", "core.quotePath=false", "ls-files", "-z"});
  if (!listed.started || listed.status != 0) {
    std::string message = listed.err;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
      message.pop_back();
    throw EFolderError(
        "git ls-files failed in " + folder + ": " +
        (message.empty() ? "exit status " + std::to_string(listed.status) : message));
  }
  std::size_t start = 0;
  while (start < listed.out.size()) {
    std::size_t end = listed.out.find('\0', start);
    if (end == std::string::npos) end = listed.out.size();
    std::string relative = listed.out.substr(start, end - start);
    start = end + 1;
    if (relative.empty()) continue;
    // A submodule is listed as a folder; a deleted file is listed still.
    const std::string path = Joined(folder, relative);
    if (CountsAsFile(path, root)) found.push_back({path, std::move(relative)});
  }
  // Index order is by bytes already; sorted again so that the contract does
  // not hang on it.
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
    return a.relative < b.relative;
  });
  return true;
}

}  // namespace

bool ChosenByGlobs(const FolderChoice& choice, std::string_view relative) {
  const auto matches = [relative](const std::string& glob) {
    return MatchesGlob(glob, relative);
  };
  if (!choice.include.empty() &&
      std::none_of(choice.include.begin(), choice.include.end(), matches)) {
    return false;
  }
  return std::none_of(choice.exclude.begin(), choice.exclude.end(), matches);
}

std::vector<FoundFile> FindFolderFiles(const std::string& folder,
                                       const FolderChoice& choice) {
  const std::string root = RealPath(folder);
  if (root.empty()) {
    throw EFolderError("Cannot read folder " + folder + ": " + ErrnoText(errno));
  }
  std::vector<FoundFile> found;
  if (choice.all_files || !TrackedFiles(folder, root, found)) {
    found.clear();
    Walk(folder, "", root, choice.exclude, found);
  }
  std::vector<FoundFile> chosen;
  chosen.reserve(found.size());
  for (FoundFile& file : found) {
    if (ChosenByGlobs(choice, file.relative)) chosen.push_back(std::move(file));
  }
  return chosen;
}

bool LooksBinary(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  std::array<char, 8192> buffer;
  std::size_t have = 0;
  while (have < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + have, buffer.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return std::memchr(buffer.data(), '\0', have) != nullptr;
}

}  // namespace vekpage
