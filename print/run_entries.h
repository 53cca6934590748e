#ifndef VEKPAGE_PRINT_RUN_ENTRIES_H_
#define VEKPAGE_PRINT_RUN_ENTRIES_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdf/spill_array.h"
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

// The entries of a run, kept compact: a record of a few integers an entry,
// its path in one text shared by all (the folder part once for the files of
// a folder side by side), and what few entries have (a copy, links, a name
// of its own) aside. The records go to a temporary file once there are more
// than a few thousand, so that a run of many files keeps in memory little
// more than the last parts of their paths. Reading an entry makes a
// RunEntry of it; changing one is Set. Not thread-safe; raises
// std::bad_alloc, and PdfError when the records' file fails ("Cannot create
// a temporary file in FOLDER: REASON", "Cannot write file ...").
class RunEntries {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // A copy: changing it changes nothing here (Set does).
  const RunEntry operator[](std::size_t i) const;
  void Set(std::size_t i, const RunEntry& entry);
  void PushBack(const RunEntry& entry);
  void PushFront(const RunEntry& entry);
  void Erase(std::size_t i);
  // Keeps the entries for which `keep` is true, in order.
  void KeepIf(const std::function<bool(const RunEntry&)>& keep);

  class Iterator {
   public:
    using value_type = RunEntry;
    using difference_type = std::ptrdiff_t;
    Iterator(const RunEntries* entries, std::size_t at) : entries_(entries), at_(at) {}
    const RunEntry operator*() const { return (*entries_)[at_]; }
    Iterator& operator++() {
      ++at_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return at_ == other.at_; }

   private:
    const RunEntries* entries_;
    std::size_t at_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  // A piece of text_.
  struct Span {
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };
  struct Record {
    Span folder_part;  // of the path, up to its last "/"
    Span last_part;    // of the path, after it
    // The name the contents shows: the path's bytes from `shown_at` on when
    // kShownInPath, else a span of its own.
    Span shown;
    Span folder;
    Span revision;
    std::uint32_t extra = 0;  // 1 + its index in extras_; 0: none
    std::uint32_t flags = 0;
    // The identity of the file (kIdentity), else where a folder's walk
    // found it (kListed: device and inode).
    FileIdentity identity;
    FileIdentity first_side;  // kFirstSide
  };
  // What few entries have.
  struct Extra {
    std::string name;  // when it is not the path
    std::shared_ptr<const SpooledCopy> copy;
    DosDateTime copy_time;
    std::shared_ptr<const std::map<long long, LineLink>> links;
    std::shared_ptr<const std::vector<int>> page_links;
    long long first_page_link = 0;
    std::optional<std::pair<dev_t, ino_t>> listed;  // when not the identity's
  };
  // The record of `entry`, in the text of `reuse` where it is alike.
  Record RecordOf(const RunEntry& entry, const Record& reuse);
  std::string_view Text(Span span) const {
    return std::string_view(text_).substr(span.at, span.size);
  }
  // `text` as a span: the last one made when they are alike.
  Span Keep(std::string_view text, Span& last);

  static constexpr std::size_t kWords = 16;  // a record's 64-bit words
  Record RecordAt(std::size_t i) const;
  void Store(std::size_t i, const Record& record);

  // The records, a few blocks of them in memory and the rest in a
  // temporary file with no name (SpillArray).
  mutable SpillArray words_;
  std::size_t count_ = 0;
  std::string text_;
  std::vector<Extra> extras_;
  Span last_folder_part_, last_folder_;
};

// Whether `entry` is a document the run made itself (the contents, the
// index), which prints whole and has no file of its own.
inline bool MadeByRun(const RunEntry& entry) { return entry.contents || entry.index; }

// The name the pages of `entry` are labelled with (PrintRunState::
// SetPageLabel): "contents", "index", or the last part of the name the
// contents shows.
std::string PageLabelOf(const RunEntry& entry);

// The run's entries of `files`, in the order they print, and `files` made
// their paths when the observer WantsFileList. Every folder of `files` is replaced by the files found
// under it (FindFolderFiles with the options' all_files, include and exclude), each as if
// named; a folder with nothing in it gets a Warning. A file named or found that looks
// binary (LooksBinary, which reads only a regular file; the standard input is never
// looked at) is left out, unless it is a form to convert (ConvertsAsForm); a found file
// that the look opened as a regular file gets that file's identity (file.identity),
// which the run takes as its check, unless the observer was told anything (a Warning,
// a Note, the binaries skipped) while the entries were listed; the files left
// out go to the observer's BinariesSkipped once, before the companions are looked for.
// Then every unit's companion form (FindCompanionForm) is appended, named and found units
// alike, in unit order, shown in the contents beside its unit, converted unless it is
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
std::string RunDocumentName(const FileList& named, const RunEntries& entries);

RunEntries ListRunEntries(FileList& files, const RunOptions& options,
                          PrintObserver& observer);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_RUN_ENTRIES_H_
