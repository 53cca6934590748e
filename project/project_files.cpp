#include "project/project_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "os/file_io.h"
#include "os/process.h"
#include "project/git_command.h"

namespace vekpage {

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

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

// A link the walk leaves out: its path relative to the folder, and what is
// said of it.
struct LeftOut {
  std::string relative;
  std::string text;
};

// Whether `path`, of which `st` is lstat's answer, is a regular file, or a
// link to a regular file inside the folder whose real path is `root`;
// `file` (whose relative path is set) gets that regular file. A link left
// out goes to `left_out` with the reason.
bool CountsAsFile(const std::string& path, struct stat st, const std::string& root,
                  FoundFile& file, std::vector<LeftOut>& links) {
  if (!S_ISREG(st.st_mode)) {
    if (!S_ISLNK(st.st_mode)) return false;
    const auto left_out = [&](const char* reason) {
      links.push_back({file.relative, path + ": " + reason});
      return false;
    };
    if (::stat(path.c_str(), &st) != 0) {
      return left_out("a symbolic link that leads nowhere, left out");
    }
    if (S_ISDIR(st.st_mode)) return left_out("a symbolic link to a folder, not followed");
    if (!S_ISREG(st.st_mode)) {
      return left_out("a symbolic link to no regular file, left out");
    }
    const std::string target = RealPath(path);
    if (target.empty() || target.size() <= root.size() ||
        target.compare(0, root.size(), root) != 0 ||
        (root != "/" && target[root.size()] != '/')) {
      return left_out("a symbolic link to a file outside the folder, left out");
    }
  }
  file.device = st.st_dev;
  file.inode = st.st_ino;
  return true;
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
          const std::vector<std::string>& exclude, const FoundFileSink& found,
          std::vector<LeftOut>& links) {
  const std::string dir_path = relative.empty() ? folder : Joined(folder, relative);
  DIR* dir = ::opendir(dir_path.c_str());
  if (dir == nullptr) {
    throw EFolderError("Cannot read folder " + dir_path + ": " + ErrnoText(errno));
  }
  // The kind of most entries is in the listing itself (d_type), and a
  // regular file's inode too: no lstat for those. A link, or a file system
  // that does not say, is asked.
  struct Entry {
    std::string name;
    unsigned char type;
    ino_t inode;
  };
  std::vector<Entry> entries;
  struct stat folder_status {};
  int err = ::fstat(::dirfd(dir), &folder_status) == 0 ? 0 : errno;
  while (err == 0) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    if (entry->d_name[0] != '.')
      entries.push_back({entry->d_name, entry->d_type, entry->d_ino});
  }
  ::closedir(dir);
  if (err != 0)
    throw EFolderError("Cannot read folder " + dir_path + ": " + ErrnoText(err));
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  for (const Entry& entry : entries) {
    const std::string child = relative.empty() ? entry.name : relative + "/" + entry.name;
    const std::string path = Joined(folder, child);
    struct stat st {};
    if (entry.type == DT_DIR) {
      st.st_mode = S_IFDIR;
    } else if (entry.type == DT_REG) {
      // On the folder's own file system: a file mounted over the entry
      // would have another inode, and the run's check of the file it
      // reads asks once more then.
      st.st_mode = S_IFREG;
      st.st_dev = folder_status.st_dev;
      st.st_ino = entry.inode;
    } else if (::lstat(path.c_str(), &st) != 0) {
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      if (std::none_of(exclude.begin(), exclude.end(), [&child](const std::string& glob) {
            return ExcludesAllUnder(glob, child);
          })) {
        Walk(folder, child, root, exclude, found, links);
      }
    } else if (FoundFile file{path, child}; CountsAsFile(path, st, root, file, links)) {
      found(file);
    }
  }
}

// The files git tracks under `folder`; false when the folder is in no work
// tree (or git cannot be run).
bool TrackedFiles(const std::string& folder, const std::string& root,
                  const FoundFileSink& found,
                  const std::function<void(const std::string&)>& warn,
                  std::vector<LeftOut>& links) {
  // Outside every work tree git has nothing to say; not starting it keeps a
  // run of many folders quick.
  if (!MayBeInWorkTree(root)) return false;
  const ProcessResult inside =
      RunGitIn(folder, {"rev-parse", "--is-inside-work-tree"});
  if (!inside.started) {
    // Printing a different set of files without a word would mislead.
    if (warn) {
      warn("git not found: printing every file under " + folder);
    }
    return false;
  }
  if (inside.status != 0 || inside.out != "true\n") return false;
  const ProcessResult listed =
      RunGitIn(folder, {"-c", "core.quotePath=false", "ls-files", "-z"});
  if (!listed.started || listed.status != 0) {
    std::string message = listed.err;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
      message.pop_back();
    throw EFolderError(
        "git ls-files failed in " + folder + ": " +
        (message.empty() ? "exit status " + std::to_string(listed.status) : message));
  }
  // Index order is by bytes already; sorted again so that the contract does
  // not hang on it. The names stay in git's answer: a few bytes a file.
  std::vector<std::string_view> names;
  const std::string_view out = listed.out;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\0', start);
    if (end == std::string_view::npos) end = out.size();
    if (end > start) names.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  std::sort(names.begin(), names.end());
  for (const std::string_view name : names) {
    std::string relative(name);
    // A submodule is listed as a folder; a deleted file is listed still.
    const std::string path = Joined(folder, relative);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (warn) warn(path + ": a git submodule; its files are not printed");
      continue;
    }
    if (FoundFile file{path, std::move(relative)}; CountsAsFile(path, st, root, file, links))
      found(file);
  }
  return true;
}

// The files under `folder` (relative to it) that differ from `revision`.
std::set<std::string> ChangedFiles(const std::string& folder, const std::string& revision) {
  const ProcessResult inside =
      RunGitIn(folder, {"rev-parse", "--is-inside-work-tree"});
  if (!inside.started) {
    throw EFolderError("git not found: cannot tell which files of " + folder +
                       " differ from " + revision);
  }
  if (inside.status != 0 || inside.out != "true\n") {
    throw EFolderError(folder + " is not in a git work tree: cannot tell which of its "
                       "files differ from " + revision);
  }
  // --relative: names relative to the folder, and only those under it.
  const ProcessResult diff = RunGitIn(folder, {"-c", "core.quotePath=false", "diff", "--name-only", "-z",
       "--no-color", "--no-ext-diff", "--relative", "--find-renames",
       "--diff-filter=ACMRT", "--end-of-options", revision, "--"});
  if (!diff.started || diff.status != 0) {
    std::string message = diff.err.substr(0, diff.err.find('\n'));
    throw EFolderError(
        "git diff failed in " + folder + ": " +
        (message.empty() ? "exit status " + std::to_string(diff.status) : message));
  }
  std::set<std::string> changed;
  std::size_t start = 0;
  while (start < diff.out.size()) {
    std::size_t end = diff.out.find('\0', start);
    if (end == std::string::npos) end = diff.out.size();
    if (end > start) changed.insert(diff.out.substr(start, end - start));
    start = end + 1;
  }
  return changed;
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

void ForEachFolderFile(const std::string& folder, const FolderChoice& choice,
                       const FoundFileSink& sink,
                       const std::function<void(const std::string& text)>& warn,
                       const std::function<void(const std::string& text)>& note) {
  const std::string root = RealPath(folder);
  if (root.empty()) {
    throw EFolderError("Cannot read folder " + folder + ": " + ErrnoText(errno));
  }
  std::set<std::string> changed;
  if (!choice.changed_since.empty()) changed = ChangedFiles(folder, choice.changed_since);
  // The files go to `sink` as they are found, each once the globs chose it:
  // a tree of many files is never held whole.
  const FoundFileSink chosen = [&](FoundFile& file) {
    if (!choice.changed_since.empty() && changed.count(file.relative) == 0) return;
    if (ChosenByGlobs(choice, file.relative)) sink(file);
  };
  // Only the links the globs choose are worth a word.
  std::vector<LeftOut> links;
  if (choice.all_files || !TrackedFiles(folder, root, chosen, warn, links)) {
    links.clear();
    Walk(folder, "", root, choice.exclude, chosen, links);
  }
  if (note) {
    std::sort(links.begin(), links.end(),
              [](const LeftOut& a, const LeftOut& b) { return a.relative < b.relative; });
    for (const LeftOut& link : links) {
      if (ChosenByGlobs(choice, link.relative)) note(link.text);
    }
  }
}

std::vector<FoundFile> FindFolderFiles(
    const std::string& folder, const FolderChoice& choice,
    const std::function<void(const std::string& text)>& warn,
    const std::function<void(const std::string& text)>& note) {
  std::vector<FoundFile> found;
  ForEachFolderFile(
      folder, choice, [&found](FoundFile& file) { found.push_back(std::move(file)); },
      warn, note);
  return found;
}

namespace {

bool OpenedLooksBinary(const std::string& path, struct stat* opened = nullptr);

}  // namespace

bool LooksBinary(const std::string& path) {
  // Not even opened unless its name leads to a regular file: a FIFO's
  // writer would take a look for a reader.
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return false;
  return OpenedLooksBinary(path);
}

bool FoundFileLooksBinary(const std::string& path, struct stat* opened) {
  return OpenedLooksBinary(path, opened);
}

namespace {

bool OpenedLooksBinary(const std::string& path, struct stat* opened) {
  if (opened != nullptr) opened->st_ino = 0;
  const UniqueFd fd = OpenFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (!fd) return false;
  // A pipe or a device would lose the bytes looked at: only a regular file
  // is judged, as opened (the name may lead elsewhere by now).
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::array<char, 8192> buffer;
  // A short file is read to its size and no further: no read more to hear
  // it end. (A file with no size, as /proc's, is read for its 8 KiB.)
  const std::size_t want =
      st.st_size > 0 && static_cast<std::size_t>(st.st_size) < buffer.size()
          ? static_cast<std::size_t>(st.st_size)
          : buffer.size();
  const ReadResult got = ReadAll(fd.Get(), buffer.data(), want);
  if (opened != nullptr && got.error == 0) *opened = st;
  // UTF-16 text is half NULs; its byte-order mark tells it.
  if (got.size >= 2) {
    const auto first = static_cast<unsigned char>(buffer[0]);
    const auto second = static_cast<unsigned char>(buffer[1]);
    if ((first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF)) return false;
  }
  return std::memchr(buffer.data(), '\0', got.size) != nullptr;
}

}  // namespace

}  // namespace vekpage
