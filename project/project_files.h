#ifndef VEKPAGE_PROJECT_PROJECT_FILES_H_
#define VEKPAGE_PROJECT_PROJECT_FILES_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "project/glob.h"

namespace vekpage {

// Which files of a folder argument are printed.
struct FolderChoice {
  // Every regular file under the folder, also inside a git work tree.
  bool all_files = false;
  // Globs on the path relative to the folder (MatchesGlob). With includes, a
  // file must match one of them; a file that matches an exclude is left out.
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  // A git revision: only the files that differ from it are chosen (added,
  // changed, of another type, renamed under their new name), as `git diff
  // --name-only` against it finds them; an untracked file is never one.
  // Empty: no such choice.
  std::string changed_since;
};

// A file found under a folder.
struct FoundFile {
  std::string path;      // the folder as given, "/", the relative path
  std::string relative;  // to the folder, parts joined by "/"
  // The regular file found (a link's target), so that the run reads no
  // other one that may be put in its place.
  dev_t device = 0;
  ino_t inode = 0;
};

// A folder that cannot be listed: "Cannot read folder PATH: REASON".
class EFolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files under `folder`, in byte-wise order of their relative paths.
//
// Inside a git work tree (and without all_files) they are the files git
// tracks under the folder, as `git ls-files -z` lists them, hidden ones
// included; git runs as a child process with an argument list, no shell.
// Elsewhere, or with all_files, they are the regular files of the folder's
// tree, without the files and folders whose names begin with "." (so no
// .git). Either way only regular files count: a symbolic link counts when it
// leads to a regular file inside the folder, and a link to a folder is never
// followed, so the walk never leaves the folder nor loops. Then the
// includes and excludes choose; a subfolder that an exclude leaves out
// whole is not read at all (so it may be unreadable).
//
// Raises EFolderError when the folder or one of its subfolders cannot be
// read, or when git fails inside a work tree ("git ls-files failed in PATH:
// MESSAGE"). A missing git counts as no work tree, but where the folder is
// in one (a .git in it or above it) `warn` is told once "git not found:
// printing every file under FOLDER"; a submodule that git lists is left out
// with "FOLDER/SUB: a git submodule; its files are not printed". With
// changed_since, git must answer: EFolderError "git not found: cannot tell
// which files of FOLDER differ from REV", "FOLDER is not in a git work tree:
// cannot tell which of its files differ from REV", or "git diff failed in
// FOLDER: MESSAGE". A symbolic
// link that the globs choose but the walk leaves out is told to `note`, in
// path order: "PATH: a symbolic link to a file outside the folder, left
// out", "PATH: a symbolic link that leads nowhere, left out", "PATH: a
// symbolic link to a folder, not followed" or "PATH: a symbolic link to no
// regular file, left out".
// Receives each file found, in order; it may take the file's strings.
using FoundFileSink = std::function<void(FoundFile& file)>;

// The files FindFolderFiles finds, each handed to `sink` as soon as it is
// found and chosen, so that a tree of many files is never held whole; the
// notes of links come after the files. With changed_since, git is asked
// before the tree is read. Raises what FindFolderFiles raises, and what
// `sink` raises.
void ForEachFolderFile(const std::string& folder, const FolderChoice& choice,
                       const FoundFileSink& sink,
                       const std::function<void(const std::string& text)>& warn = {},
                       const std::function<void(const std::string& text)>& note = {});

std::vector<FoundFile> FindFolderFiles(
    const std::string& folder, const FolderChoice& choice,
    const std::function<void(const std::string& text)>& warn = {},
    const std::function<void(const std::string& text)>& note = {});

// Whether `choice`'s includes and excludes keep `relative`.
bool ChosenByGlobs(const FolderChoice& choice, std::string_view relative);

// Whether the file looks binary: a NUL byte in its first 8 KiB, unless it
// begins with a UTF-16 byte-order mark (FF FE or FE FF: text the reader
// decodes). Only a regular file is judged, by its name (stat) before it is
// opened and by the opened descriptor (fstat) before it is read: a FIFO, a
// terminal or a device is never read or opened here, so it loses no byte and
// no writer takes it for a reader; it is not binary. A file that cannot be read is not judged binary
// here (its printing reports why).
bool LooksBinary(const std::string& path);
// The same for a file a folder's walk found as a regular file (FoundFile):
// opened without asking its name first (one stat less a file); the opened
// descriptor is still judged by fstat, and one that is not a regular file
// is not read. With `opened`, it gets that fstat of the regular file that
// was opened and read, so that the run need not open it again to check it;
// st_ino 0 when none was (a file that cannot be opened, or no regular file).
bool FoundFileLooksBinary(const std::string& path, struct stat* opened = nullptr);

}  // namespace vekpage

#endif  // VEKPAGE_PROJECT_PROJECT_FILES_H_
