#ifndef VEKPAGE_PRINT_RUN_ENTRIES_H_
#define VEKPAGE_PRINT_RUN_ENTRIES_H_

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "print/file_pass.h"
#include "print/print_observer.h"
#include "print/run_inputs.h"
#include "print/run_options.h"

namespace vekpage {

// One document of a run: a file named or found in a folder, a companion
// form, or the contents.
struct RunEntry {
  std::string path;   // as the run's list holds it; empty for the contents
  std::string shown;  // the name in the contents: relative to its folder
  bool contents = false;
  FileToPrint file;  // as the passes read it (its copy once PrepareRunInputs made it)
  // A file found in a folder: the device and inode the walk found.
  std::optional<std::pair<dev_t, ino_t>> listed = std::nullopt;
  // The folder of the run's list that it was found in (a companion: its
  // unit's), as the list named it; empty for a file named by itself.
  std::string folder = {};
  // The index of the run's definitions, which prints after the files.
  bool index = false;
};

// Whether `entry` is a document the run made itself (the contents, the
// index), which prints whole and has no file of its own.
inline bool MadeByRun(const RunEntry& entry) { return entry.contents || entry.index; }

// The name the pages of `entry` are labelled with (PrintRunState::
// SetPageLabel): "contents", "index", or the last part of the name the
// contents shows.
std::string PageLabelOf(const RunEntry& entry);

// The run's entries of `files`, in the order they print, and `files` made
// their paths. Every folder of `files` is replaced by the files found under
// it (FindFolderFiles with the options' all_files, include and exclude),
// each as if named; a folder with nothing in it gets a Warning. A file named
// or found that looks binary (LooksBinary, which reads only a regular file;
// the standard input is never looked at) is left out, unless it is a form to
// convert (ConvertsAsForm); the files left out go to the observer's
// BinariesSkipped once, before the companions are looked for. Then every unit's companion form
// (FindCompanionForm) is appended, named and found units alike, in unit
// order, shown in the contents beside its unit, converted unless it is
// stored as text (ConvertsAsCompanionForm); a found form that is a
// unit's companion prints once, as the companion. The includes and excludes
// choose companions as they choose found files, by the name the contents
// shows (relative to the unit's folder argument; a named unit's as named):
// one they leave out is not printed. A symbolic link that a folder's walk
// leaves out is a Note. Raises nothing of its own.
// The name of a run's document from the list it was given (before
// ListRunEntries) and its entries: the folder's name for one folder, the
// file's name for one file, else "N files: FIRST, …" with the number of
// files and the first one's name.
std::string RunDocumentName(const FileList& named, const std::vector<RunEntry>& entries);

std::vector<RunEntry> ListRunEntries(FileList& files, const RunOptions& options,
                                     PrintObserver& observer);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_RUN_ENTRIES_H_
