#ifndef VEKPAGE_OS_TEMPORARY_FILE_H_
#define VEKPAGE_OS_TEMPORARY_FILE_H_

// Temporary files that vanish however the program ends. Thread-safe.

#include <functional>
#include <string>
#include <system_error>

#include "os/unique_fd.h"

namespace vekpage {

// `tmpdir` when it is given and not empty, else "/tmp": the folder for
// temporary files that $TMPDIR (passed here) names.
std::string TemporaryFolderFrom(const char* tmpdir);

// TemporaryFolderFrom($TMPDIR).
std::string TemporaryFolder();

// The folder for a child program's many small scratch files (a file a
// moment each): $TMPDIR when it is set and not empty; else `memory` (by
// default /dev/shm, in memory, where making and removing a file costs no
// disk) when it is a folder this process may make files in; else "/tmp".
std::string ScratchFolderForChildren(const std::string& memory = "/dev/shm");

// True when the environment variable VEKPAGE_NO_UNNAMED_FILES is set to a
// non-empty value other than "0": temporary files are then made with a name
// even where the file system offers unnamed ones, as on a file system that
// has none. Read at each call.
bool UnnamedFilesDisabled();

// A temporary file that cannot be made: the errno of the failure (what()
// is the system's text for it) and the name it failed at: the name last
// tried, or the folder when the file was to have none.
class ETemporaryFile : public std::system_error {
 public:
  ETemporaryFile(int err, std::string name)
      : std::system_error(err, std::generic_category()), name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

// Told the name a temporary file has just been given, while SIGINT, SIGTERM
// and SIGHUP are held back (os/signals_held.h), so that the name and its
// removal on such a signal can come into being together.
using NameHandler = std::function<void(const std::string& name)>;

enum class FileAccess { kReadWrite, kWriteOnly };

struct UnnamedFileOptions {
  FileAccess access = FileAccess::kReadWrite;
  // Null: a name the file had to be made with is removed at once, so that
  // the file vanishes with its last descriptor. Set: the name stays, the
  // handler is told it, and the caller removes it.
  NameHandler keep_name;
  // False goes straight to the named way, as UnnamedFilesDisabled() does.
  bool use_o_tmpfile = true;
};

// A new file of the user's own (mode 0600, close-on-exec) in `folder` that
// has no name: O_TMPFILE, or where the file system has no unnamed files, a
// file made under a fresh hidden name (HiddenNameIn) with the ending signals
// held back while the name exists. Raises ETemporaryFile when no file can be
// made; nothing is left behind then.
UniqueFd OpenUnnamedFile(const std::string& folder,
                         const UnnamedFileOptions& options = {});

// "FOLDER/.vekpage-" and ten random characters of [a-z0-9]: a name that
// listings leave out, new with each call.
std::string HiddenNameIn(const std::string& folder);

// Gives the unnamed file `fd` (made by OpenUnnamedFile without a name) a
// fresh hidden name in `folder`, of which `named` is told. Returns 0, or the
// errno of the failure (the file stays unnamed then).
int NameUnnamedFile(int fd, const std::string& folder, const NameHandler& named);

}  // namespace vekpage

#endif  // VEKPAGE_OS_TEMPORARY_FILE_H_
