#include "project/git_revisions.h"

#include <sys/stat.h>

#include <set>
#include <string_view>
#include <utility>

#include "project/git_command.h"

namespace vekpage {
namespace {

// A folder's place in its work tree.
struct TreePlace {
  std::string top;     // the work tree's root, as git gives it
  std::string prefix;  // the folder relative to it, with a "/" at its end; "" at the root
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Whether `dir` names its parents plainly (no ".", ".." or empty part), so
// that cutting its last part off names the folder above it.
bool PlainFolder(const std::string& dir) {
  if (dir.empty() || dir.front() != '/') return false;
  for (std::size_t start = 1; start <= dir.size();) {
    std::size_t end = dir.find('/', start);
    if (end == std::string::npos) end = dir.size();
    const std::string_view part = std::string_view(dir).substr(start, end - start);
    if (part.empty() && dir != "/") return false;
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool HoldsGit(const std::string& dir) {
  struct stat st {};
  return ::lstat((dir == "/" ? std::string("/.git") : dir + "/.git").c_str(), &st) == 0;
}

// Finds the places of folders, asking git only for a folder that no known
// folder above it answers for.
class PlaceFinder {
 public:
  // False once git could not be run: nothing more is asked of it.
  bool GitRuns() const { return git_runs_; }

  std::optional<TreePlace> PlaceOf(const std::string& dir) {
    if (const auto known = places_.find(dir); known != places_.end()) return known->second;
    std::optional<TreePlace> place = Derived(dir);
    if (!place && !derived_none_) place = Asked(dir);
    places_[dir] = place;
    return place;
  }

 private:
  // From a known folder above `dir`, when no folder on the way down holds a
  // .git of its own (another repository, a submodule or a linked work tree).
  std::optional<TreePlace> Derived(const std::string& dir) {
    derived_none_ = false;
    if (!PlainFolder(dir) || dir == "/") return std::nullopt;
    std::string below;  // the parts of `dir` under `above`, each with its "/"
    std::string above = dir;
    while (above != "/") {
      if (HoldsGit(above)) return std::nullopt;
      const std::size_t slash = above.rfind('/');
      below = above.substr(slash + 1) + "/" + below;
      above = slash == 0 ? "/" : above.substr(0, slash);
      const auto known = places_.find(above);
      if (known == places_.end()) continue;
      if (!known->second) {
        // No work tree above, and none begins on the way down.
        derived_none_ = true;
        return std::nullopt;
      }
      return TreePlace{known->second->top, known->second->prefix + below};
    }
    return std::nullopt;
  }

  std::optional<TreePlace> Asked(const std::string& dir) {
    if (!git_runs_ || !MayBeInWorkTree(dir)) return std::nullopt;
    const ProcessResult asked = RunGitIn(dir, {"rev-parse", "--show-toplevel", "--show-prefix"});
    if (!asked.started) {
      git_runs_ = false;
      return std::nullopt;
    }
    if (asked.status != 0) return std::nullopt;
    const std::size_t end = asked.out.find('\n');
    if (end == std::string::npos) return std::nullopt;
    TreePlace place;
    place.top = asked.out.substr(0, end);
    place.prefix = FirstLineOf(asked.out.substr(end + 1));
    if (place.top.empty()) return std::nullopt;
    return place;
  }

  std::map<std::string, std::optional<TreePlace>> places_;
  bool git_runs_ = true;
  bool derived_none_ = false;
};

// The names of a NUL-separated list.
std::vector<std::string> NulSeparated(const std::string& text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) names.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// The longest folder (with no "/" at its end) that holds every one of
// `names` (relative to the work tree); empty for the root.
std::string CommonFolder(const std::map<std::string, std::vector<std::string>>& names) {
  std::string common = FolderOf(names.begin()->first);
  if (common == ".") return "";
  for (const auto& [name, paths] : names) {
    while (!common.empty() && name.compare(0, common.size() + 1, common + "/") != 0) {
      const std::size_t slash = common.rfind('/');
      common = slash == std::string::npos ? "" : common.substr(0, slash);
    }
    if (common.empty()) break;
  }
  return common;
}

// Of the files `wanted` (relative to the work tree `top`, each with the
// paths it was given by), those that HEAD holds get their newest commit.
void RevisionsIn(const std::string& top,
                 const std::map<std::string, std::vector<std::string>>& wanted,
                 std::map<std::string, FileRevision>& revisions) {
  const std::string common = CommonFolder(wanted);
  // Literal, from the root: a file named "*.c" or ":x" is that file.
  std::vector<std::string> pathspec{"--"};
  if (!common.empty()) pathspec.push_back(":(top,literal)" + common);
  const auto with_pathspec = [&pathspec](std::vector<std::string> args) {
    args.insert(args.end(), pathspec.begin(), pathspec.end());
    return args;
  };

  const ProcessResult in_head = RunGitIn(
      top, with_pathspec({"-c", "core.quotePath=false", "ls-tree", "-r", "-z",
                          "--full-tree", "--name-only", "HEAD"}));
  if (!in_head.started || in_head.status != 0) return;  // no commit yet
  std::set<std::string> pending;
  for (std::string& name : NulSeparated(in_head.out)) {
    if (wanted.count(name) > 0) pending.insert(std::move(name));
  }
  if (pending.empty()) return;

  std::set<std::string> dirty;
  const ProcessResult status = RunGitIn(
      top, with_pathspec({"--no-optional-locks", "-c", "core.quotePath=false", "status",
                          "--porcelain=v1", "-z", "--untracked-files=no",
                          "--ignore-submodules=all"}));
  if (status.started && status.status == 0) {
    const std::vector<std::string> entries = NulSeparated(status.out);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string& entry = entries[i];
      if (entry.size() < 4) continue;
      dirty.insert(entry.substr(3));
      // A rename or copy names its source after it.
      if (entry[0] == 'R' || entry[0] == 'C') ++i;
    }
  }

  std::map<std::string, std::string> found;
  const auto record = [&](const std::string& name, const std::string& commit) {
    if (pending.erase(name) > 0) found[name] = commit;
  };
  // "\1HASH\0" for each commit, then "\nNAME\0" for the first file it changed
  // and "NAME\0" for the others.
  std::string commit;
  std::string partial;
  RunGitStreaming(
      top,
      with_pathspec({"-c", "core.quotePath=false", "-c", "log.showSignature=false", "log",
                     "--no-color", "--no-renames", "--no-merges", "--format=%x01%h",
                     "--name-only", "-z", "HEAD"}),
      [&](std::string_view piece) {
        for (;;) {
          const std::size_t nul = piece.find('\0');
          if (nul == std::string_view::npos) {
            partial.append(piece);
            return true;
          }
          partial.append(piece.substr(0, nul));
          piece.remove_prefix(nul + 1);
          std::string_view token = partial;
          if (!token.empty() && token.front() == '\x01') {
            commit = std::string(token.substr(1));
          } else {
            if (!token.empty() && token.front() == '\n') token.remove_prefix(1);
            record(std::string(token), commit);
            if (pending.empty()) return false;
          }
          partial.clear();
        }
      });
  // What the walk did not reach (a file last changed by a merge's own
  // resolution): one file at a time.
  for (const std::string& name : std::set<std::string>(pending)) {
    const ProcessResult last =
        RunGitIn(top, {"log", "-1", "--no-color", "--format=%h", "HEAD", "--",
                       ":(top,literal)" + name});
    if (last.started && last.status == 0 && !FirstLineOf(last.out).empty())
      record(name, FirstLineOf(last.out));
  }
  for (const auto& [name, hash] : found) {
    for (const std::string& path : wanted.at(name)) {
      revisions[path] = FileRevision{hash, dirty.count(name) > 0};
    }
  }
}

}  // namespace

std::map<std::string, FileRevision> FileRevisions(const std::vector<std::string>& paths) {
  PlaceFinder finder;
  // By work tree: each file's name relative to its root, with the paths
  // that name it.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> by_tree;
  for (const std::string& path : paths) {
    const std::optional<TreePlace> place = finder.PlaceOf(FolderOf(path));
    if (!finder.GitRuns()) return {};
    if (!place) continue;
    by_tree[place->top][place->prefix + BaseOf(path)].push_back(path);
  }
  std::map<std::string, FileRevision> revisions;
  for (const auto& [top, wanted] : by_tree) RevisionsIn(top, wanted, revisions);
  return revisions;
}

std::optional<WorkTreeHead> HeadOf(const std::string& folder) {
  if (!MayBeInWorkTree(folder)) return std::nullopt;
  const ProcessResult commit =
      RunGitIn(folder, {"rev-parse", "--verify", "--quiet", "--short", "HEAD^{commit}"});
  if (!commit.started || commit.status != 0) return std::nullopt;
  WorkTreeHead head;
  head.commit = FirstLineOf(commit.out);
  if (head.commit.empty()) return std::nullopt;
  const ProcessResult branch = RunGitIn(folder, {"symbolic-ref", "--quiet", "--short", "HEAD"});
  if (branch.started && branch.status == 0) head.branch = FirstLineOf(branch.out);
  return head;
}

}  // namespace vekpage
