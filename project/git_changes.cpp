/*
 * Finds which lines of a file differ from a git revision by running git in the file's own folder
 * and reading the hunk headers of its diff. ChangesOf settles in turn whether git starts, whether
 * the folder is in a work tree and whether the file is tracked, and returns early with a status
 * when one of these fails. Then it diffs, a second time with the old path added when the file was
 * renamed, and hands the text to ParseZeroContextDiff. CheckRevision repeats the work tree test
 * for a revision alone.
 */
#include "project/git_changes.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include "project/git_command.h"

namespace vekpage {
namespace {

// Reads "N" or "N,M" at the front of `text` into start and count.
bool ReadRange(std::string_view& text, long long& start, long long& count) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, start);
  if (ec != std::errc()) return false;
  count = 1;
  if (p != end && *p == ',') {
    auto [q, ec2] = std::from_chars(p + 1, end, count);
    if (ec2 != std::errc()) return false;
    p = q;
  }
  // Text is consumed only when the whole range was read, so the caller can test what follows it.
  // On failure `text` stays as it was, though start and count may have been written.
  text.remove_prefix(static_cast<std::size_t>(p - text.data()));
  return true;
}

// "a/b.c" gives "a", "b.c" gives "." and "/b.c" gives "/": never empty, as the result becomes the
// folder of git -C.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class SystemChanges : public GitChanges {
 public:
  FileChanges ChangesOf(const std::string& path, const std::string& revision) override {
    FileChanges result;
    const std::string dir = FolderOf(path);
    const std::string name = BaseOf(path);
    const ProcessResult inside = RunGitIn(dir, {"rev-parse", "--is-inside-work-tree"});
    if (!inside.started) {
      result.status = ChangesStatus::kNoGit;
      return result;
    }
    // Inside a .git folder git succeeds but prints "false", so the exit status alone does not
    // prove a work tree.
    if (inside.status != 0 || FirstLineOf(inside.out) != "true") {
      result.status = ChangesStatus::kNoWorkTree;
      return result;
    }
    // Literal: a file named "*.c" is that file and no other.
    const std::string literal = ":(literal)" + name;
    // Without --error-unmatch an untracked file would also give status 0, and its empty diff would
    // read as unchanged.
    const ProcessResult tracked =
        RunGitIn(dir, {"ls-files", "--error-unmatch", "--", literal});
    if (tracked.status != 0) {
      result.status = ChangesStatus::kNotTracked;
      return result;
    }
    ProcessResult diff = Diff(dir, revision, {literal});
    // Limited to one path, git cannot pair a rename with its source, so a renamed file shows up
    // here as wholly new too.
    if (diff.started && diff.status == 0 && diff.out.find("\n--- /dev/null\n") != std::string::npos) {
      // New since the revision, or renamed from one of its files: then its
      // lines are compared with that file's.
      const std::string source = RenamedFrom(dir, name, revision);
      // The source is relative to the root and needs "top"; the file's own name is relative to
      // `dir`.
      if (!source.empty()) diff = Diff(dir, revision, {":(top,literal)" + source, literal});
    }
    if (!diff.started || diff.status != 0) {
      throw std::runtime_error("git diff failed for " + path + ": " +
                               FirstLineOf(diff.err));
    }
    result.lines = ParseZeroContextDiff(diff.out);
    return result;
  }

 private:
  static ProcessResult Diff(const std::string& dir, const std::string& revision,
                            const std::vector<std::string>& pathspec) {
    // External diff programs and text conversion are off because the line numbers must be those of
    // the file's real text.
    std::vector<std::string> args{"diff",        "--no-color",     "--no-ext-diff",
                                  "--no-textconv", "--find-renames", "--unified=0",
                                  revision,      "--"};
    args.insert(args.end(), pathspec.begin(), pathspec.end());
    return RunGitIn(dir, args);
  }

  // The file of `revision` (relative to the work tree's root) that `name`
  // of `dir` was renamed from; empty when none.
  static std::string RenamedFrom(const std::string& dir, const std::string& name,
                                 const std::string& revision) {
    const ProcessResult prefix = RunGitIn(dir, {"rev-parse", "--show-prefix"});
    if (!prefix.started || prefix.status != 0) return "";
    // The prefix ends in "/" and is empty at the root: "sub/" and "new.c" give "sub/new.c", the
    // form in which the rename list names files.
    const std::string relative = FirstLineOf(prefix.out) + name;
    // ":/" takes in the whole work tree, since the old file may have been in another folder.
    const ProcessResult renames =
        RunGitIn(dir, {"-c", "core.quotePath=false", "diff", "--name-status", "-z",
                       "--no-color", "--find-renames", "--diff-filter=R", revision, "--",
                       ":/"});
    if (!renames.started || renames.status != 0) return "";
    // "R100\0OLD\0NEW\0" for each rename.
    std::vector<std::string> fields;
    for (std::size_t start = 0; start < renames.out.size();) {
      std::size_t end = renames.out.find('\0', start);
      if (end == std::string::npos) end = renames.out.size();
      fields.push_back(renames.out.substr(start, end - start));
      start = end + 1;
    }
    // Fields come in threes; the bound leaves out an incomplete group at the end.
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
      if (fields[i + 2] == relative) return fields[i + 1];
    }
    return "";
  }
};

}  // namespace

LineChanges ParseZeroContextDiff(std::string_view diff) {
  LineChanges changes;
  while (!diff.empty()) {
    const std::size_t end = diff.find('\n');
    std::string_view line = diff.substr(0, end);
    diff.remove_prefix(end == std::string_view::npos ? diff.size() : end + 1);
    // Lines of file text carry a "+" or "-" in front, so a header is recognized only at the very
    // start of a line.
    if (line.substr(0, 4) != "@@ -") continue;
    line.remove_prefix(4);
    long long old_start = 0, old_count = 0, new_start = 0, new_count = 0;
    if (!ReadRange(line, old_start, old_count)) continue;
    if (line.substr(0, 2) != " +") continue;
    line.remove_prefix(2);
    if (!ReadRange(line, new_start, new_count)) continue;
    // "@@ -9,3 +10,0 @@" has no new lines and puts 10 in deleted_after; "@@ -6,0 +7,2 @@" goes on
    // to the loop and adds 7 and 8.
    if (new_count == 0) {
      if (old_count > 0) changes.deleted_after.insert(new_start);
      continue;
    }
    for (long long n = new_start; n < new_start + new_count; ++n) changes.changed.insert(n);
  }
  return changes;
}

GitChanges& SystemGitChanges() {
  // Built on the first call; it holds no data, so one object serves all callers.
  static SystemChanges changes;
  return changes;
}

RevisionStatus CheckRevision(const std::string& folder, const std::string& revision) {
  const ProcessResult inside = RunGitIn(folder, {"rev-parse", "--is-inside-work-tree"});
  if (!inside.started) return RevisionStatus::kNoGit;
  if (inside.status != 0 || FirstLineOf(inside.out) != "true")
    return RevisionStatus::kNoWorkTree;
  // --end-of-options makes "--all" a name to look up, not an option. "^{commit}" accepts a tag of
  // a commit but fails for a file or tree object.
  const ProcessResult verify =
      RunGitIn(folder, {"rev-parse", "--verify", "--quiet", "--end-of-options",
                        revision + "^{commit}"});
  return verify.status == 0 ? RevisionStatus::kKnown : RevisionStatus::kUnknown;
}

}  // namespace vekpage
