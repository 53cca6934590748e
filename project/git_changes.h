#ifndef VEKPAGE_PROJECT_GIT_CHANGES_H_
#define VEKPAGE_PROJECT_GIT_CHANGES_H_

#include <set>
#include <string>
#include <string_view>

namespace vekpage {

// The lines of a file that differ from a revision, by the file's own line
// numbers (1-based) as it is now.
struct LineChanges {
  std::set<long long> changed;  // changed or added lines
  // Lines were deleted between line k and line k + 1 (0: before the first).
  std::set<long long> deleted_after;

  friend bool operator==(const LineChanges&, const LineChanges&) = default;
};

// The hunks of a diff made with no lines of context (git diff --unified=0):
// "@@ -a,b +c,d @@" marks lines c .. c + d - 1 changed, and with d = 0 a
// deletion after line c. A missing count is 1. Everything else is skipped.
LineChanges ParseZeroContextDiff(std::string_view diff);

// How a file stands against a revision.
enum class ChangesStatus {
  kOk,           // the changes are known
  kNoWorkTree,   // the file is in no git work tree
  kNotTracked,   // git does not track the file
  kNoGit,        // git cannot be run
};

struct FileChanges {
  ChangesStatus status = ChangesStatus::kOk;
  LineChanges lines;
};

// Asks git about files: behind this interface so that the page code sees no
// processes. Every call runs git as a child process (no shell, stdin from
// /dev/null, without the caller's GIT_DIR and the like).
class GitChanges {
 public:
  virtual ~GitChanges() = default;
  // The lines of `path` (a file's path) that differ from `revision`: one
  // `git diff --no-color --unified=0 REVISION -- FILE` in the file's folder.
  // Raises std::runtime_error "git diff failed for PATH: MESSAGE" when git
  // fails on a tracked file.
  virtual FileChanges ChangesOf(const std::string& path, const std::string& revision) = 0;
};

// The GitChanges that runs git.
GitChanges& SystemGitChanges();

// How `revision` stands in the work tree of `folder`.
enum class RevisionStatus { kKnown, kUnknown, kNoWorkTree, kNoGit };
// Runs `git rev-parse --verify --quiet REVISION^{commit}` in `folder`.
RevisionStatus CheckRevision(const std::string& folder, const std::string& revision);

}  // namespace vekpage

#endif  // VEKPAGE_PROJECT_GIT_CHANGES_H_
