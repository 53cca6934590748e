#ifndef VEKPAGE_PRINT_RUN_INPUTS_H_
#define VEKPAGE_PRINT_RUN_INPUTS_H_

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "source/file_identity.h"
#include "source/file_time.h"
#include "source/source_errors.h"
#include "source/spooled_copy.h"

namespace vekpage {

// The full paths to print, in order. The run appends companion form files.
// "-" stands for the standard input.
using FileList = std::vector<std::string>;

// The name that stands for the standard input in a file list, and the name
// shown for it in the page header, the progress and messages.
inline constexpr char kStandardInputName[] = "-";
inline constexpr char kStandardInputShown[] = "stdin";
// Likewise for the standard output as the output of a run.
inline constexpr char kStandardOutputName[] = "-";
inline constexpr char kStandardOutputShown[] = "stdout";

// An input that the run cannot read as a file. what() is "FILE: REASON",
// REASON the system's text ("No such file or directory", "Permission
// denied", "Is a directory") or kIsADevice; the window shows it as "Cannot
// open file FILE: REASON." (CannotOpenText).
class EInputFile : public std::runtime_error {
 public:
  EInputFile(const std::string& file, const std::string& reason)
      : std::runtime_error(file + ": " + reason), file_(file), reason_(reason) {}
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }
  std::string CannotOpenText() const {
    return "Cannot open file " + file_ + ": " + reason_;
  }

 private:
  std::string file_;
  std::string reason_;
};

// A form of the run that its check could not read through (a broken binary
// form, or a file named as one that is none): what() is "FILE: REASON",
// REASON the converter's own message ("Invalid stream format"). The window
// shows REASON as its box text and FILE on a second line (BoxText).
class EBrokenForm : public std::runtime_error {
 public:
  EBrokenForm(const std::string& file, const std::string& reason)
      : std::runtime_error(file + ": " + reason), file_(file), reason_(reason) {}
  const std::string& file() const { return file_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string file_;
  std::string reason_;
};

inline constexpr char kIsADevice[] = "is a device, not a file";
// The reasons of an input that was checked and is not there, or not the
// same file, when a pass opens it again.
inline constexpr char kRemovedDuringRun[] =
    "No such file or directory (it was removed during the run)";
inline constexpr char kReplacedDuringRun[] =
    "replaced by another file since it was checked; not read";

// A file of a manual two-sided run whose size or modification time changed
// between its first side and its second: "FILE changed since the first
// side; its backs would not match".
class EChangedSinceFirstSide : public std::runtime_error {
 public:
  explicit EChangedSinceFirstSide(const std::string& file)
      : std::runtime_error(file +
                           " changed since the first side; its backs would not match") {}
};

// An input whose time cannot be stamped (outside the years 1980 to 2107):
// the stamp's own error, which also names the file.
class EUndatableInput : public EConvertError {
 public:
  explicit EUndatableInput(const std::string& file)
      : EConvertError(kInvalidDateEncode), file_(file) {}
  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

// The file that a run writes is one of the files it reads: "the output FILE
// is also an input of the run".
class EOutputIsInput : public std::runtime_error {
 public:
  explicit EOutputIsInput(const std::string& output)
      : std::runtime_error("the output " + output + " is also an input of the run") {}
};

// One input of a print run, as its passes read it.
struct RunInput {
  // As the list holds it, "stdin" for "-": the header's and the progress's
  // name.
  std::string name;
  // The data of an input that can be read only once (a pipe, a FIFO, a
  // terminal, the standard input), read before the document begins, and the
  // time its pages are stamped with. Null for a regular file, which every
  // pass opens again by its name.
  std::shared_ptr<const SpooledCopy> copy;
  DosDateTime copy_time;
  // The regular file the check opened, which every pass must open again.
  std::optional<FileIdentity> identity;
  // A regular file whose time cannot be stamped, let through (see
  // PrepareRunInputs).
  bool undated = false;
};

// Checks every name of `files`, in order, before the document begins, and
// raises for the first that fails: EInputFile for a name that does not
// exist, a folder, a character or block device other than a terminal
// (kIsADevice), or a file that cannot be opened for reading (a socket, no
// read permission); EUndatableInput (an EConvertError(kInvalidDateEncode))
// for a file that cannot be dated. A FIFO is opened here, waiting for its
// writer as cat does. After the checks, every input that is not a regular
// file is read to its end into an unnamed copy in $TMPDIR (else /tmp), in
// order (EInputFile with ECopyError's reason when that fails), once for
// names that lead to the same pipe, which then share the copy; its pages
// are stamped with its time of last change after the copy, the standard
// input's with `run_start`. Regular files are opened again by each pass;
// nothing of them is held. The form scratch folder is not looked at here:
// the run checks it (CheckScratchFolder) when a form is to be converted.
//
// A regular file for which `may_be_undated` (given the file's index) says so
// is not refused for its date: its RunInput is `undated` instead (a file
// found in a folder, whose pages then show "(no date)"). Such a file, which
// a folder's walk found as a regular file, is opened without a stat of its
// name first; what is opened is judged as for any other.
std::vector<RunInput> PrepareRunInputs(
    const FileList& files, std::time_t run_start,
    const std::function<bool(std::size_t index)>& may_be_undated = {});

// The same, each RunInput handed to `take` with its index as soon as it is
// final: a regular file's as its check ends, the others' once their copies
// are made, so that a run of many files never holds them all. `take` may
// raise, which ends the checks.
// The names are those `name_of` gives for 0 to `count` - 1. A file that
// `opened` gives an identity for is a regular file that the run has just
// opened under its name and judged as this check would (a folder's walk
// looked into it): that identity is its check, with no open again, and its
// date is judged by its time there.
void CheckRunInputs(std::size_t count, const std::function<std::string(std::size_t)>& name_of,
                    std::time_t run_start,
                    const std::function<bool(std::size_t)>& may_be_undated,
                    const std::function<void(std::size_t, RunInput&)>& take,
                    const std::function<std::optional<FileIdentity>(std::size_t)>& opened = {});

// Raises EOutputIsInput(output) when the file `output` (that a run is to
// replace; "-" for the standard output, shown as "stdout") is, by device and inode with
// links followed, one of `files`, one of their companion form files
// (AppendCompanionForms), the standard input for "-", or the form scratch file when a
// form file is among them. An output that does not exist yet is no input. Never touches
// the files.
void CheckOutputIsNoInput(const std::string& output, const FileList& files);
// The same for the names `name_of` gives for 0 to `count` - 1; a name that
// `opened` gives an identity for is that file (the one its name led to when
// the run opened it), with no stat of its name.
void CheckOutputIsNoInput(
    const std::string& output, std::size_t count,
    const std::function<std::string(std::size_t)>& name_of,
    const std::function<std::optional<FileIdentity>(std::size_t)>& opened = {});

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_RUN_INPUTS_H_
