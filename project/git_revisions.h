#ifndef VEKPAGE_PROJECT_GIT_REVISIONS_H_
#define VEKPAGE_PROJECT_GIT_REVISIONS_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vekpage {

// The commit that last changed a file, as a listing's header names it.
struct FileRevision {
  std::string commit;  // its short hash, as git abbreviates it
  bool dirty = false;  // the file as it is differs from HEAD's (staged or not)

  friend bool operator==(const FileRevision&, const FileRevision&) = default;
};

// The newest commit reachable from HEAD that changed each of `paths`
// (files' paths, absolute or relative to the current folder), keyed by the
// path as given. A path is left out when it is in no git work tree, when
// HEAD holds no file of its name (untracked, or added and never committed),
// or when git cannot be run or fails: its header then names no commit.
// Raises nothing.
//
// Git is asked a few times per work tree, not once per file: where the
// work tree's root and the file's place in it are (once per folder, and not
// again for a folder below one already known that holds no .git of its
// own), which files HEAD holds and which differ from it, then one walk of
// the history with the files each commit changed, which stops as soon as
// every file is found. Every git runs as RunGitIn does.
std::map<std::string, FileRevision> FileRevisions(const std::vector<std::string>& paths);

// Where HEAD of a work tree stands.
struct WorkTreeHead {
  std::string commit;  // short hash
  std::string branch;  // its branch's short name; empty when HEAD is detached

  friend bool operator==(const WorkTreeHead&, const WorkTreeHead&) = default;
};

// HEAD of the work tree that holds the folder `folder`; none outside one, on
// a branch with no commit yet, or when git cannot be run. Raises nothing.
std::optional<WorkTreeHead> HeadOf(const std::string& folder);

}  // namespace vekpage

#endif  // VEKPAGE_PROJECT_GIT_REVISIONS_H_
