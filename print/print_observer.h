#ifndef VEKPAGE_PRINT_PRINT_OBSERVER_H_
#define VEKPAGE_PRINT_PRINT_OBSERVER_H_

#include <string>
#include <vector>

#include "print/listing_geometry.h"
#include "print/run_options.h"

namespace vekpage {

// Where a run stands, for a progress display.
struct PrintProgress {
  int file_index = 0;  // 0-based index into the file list
  int file_count = 0;  // names in the list, companions included
  std::string file_name;
  bool first_side = true;  // always true in the one-pass modes
  int page = 0;            // PageNumber within the file in this pass; 0 before its first
  DuplexMode duplex = DuplexMode::kManual;
};

// What the second-side prompt shows, counted from the first side as printed.
struct SecondSideRequest {
  int sheets = 0;            // sheets to put back into the printer
  int first_side_pages = 0;  // pages the first side printed, each with its header

  friend bool operator==(const SecondSideRequest&, const SecondSideRequest&) = default;
};

// A file that a run leaves out because it looks binary.
struct SkippedBinary {
  std::string path;
  bool named = false;  // named by hand; false: found in a folder

  friend bool operator==(const SkippedBinary&, const SkippedBinary&) = default;
};

// What a run asks of its caller. Called on the run's thread, synchronously.
class PrintObserver {
 public:
  virtual ~PrintObserver() = default;
  // The second-side prompt ("Insert page(s) for second side"): true for OK.
  // Called with the first side's pages flushed and the document still open.
  virtual bool ConfirmSecondSide(const SecondSideRequest& request) = 0;
  // In a two-sided run by hand, once the first side is drawn and a second
  // side follows, before any page of the first side leaves for the printer
  // (FlushPages). An exception from here aborts the document, so nothing of
  // it is printed: a first side that could not get its second would be
  // paper wasted.
  virtual void SecondSideFollows(const SecondSideRequest& /*request*/) {}
  // The geometry, once measured (before BeginDoc).
  virtual void GeometryReady(const ListingGeometry&) {}
  // Called before every file of each pass and after every page. Returning
  // false discards the document as a Cancel at the prompt does.
  virtual bool Progress(const PrintProgress&) { return true; }
  // Something the user may want to know about the run, in a sentence of its
  // own (shown under -v and in the window's progress).
  virtual void Note(const std::string& /*text*/) {}
  // Something the user must hear of even without -v, in a sentence of its
  // own: a file skipped, a page range that prints nothing of a file. Shown on
  // stderr by the command line; by default as a Note.
  virtual void Warning(const std::string& text) { Note(text); }
  // The files left out as binary, in the order of the run's list, once the
  // list is made and before anything else is checked; called only when
  // there are some. By default each is a Warning "PATH: skipped, a binary
  // file".
  virtual void BinariesSkipped(const std::vector<SkippedBinary>& files) {
    for (const SkippedBinary& file : files) Warning(file.path + ": skipped, a binary file");
  }
  // Whether the run's file list is to be made the paths it prints (folders
  // replaced by their files, companions appended) before the first Progress,
  // as the window's estimate reads it. False: the list stays as it was
  // given, and a run of many files does not hold every path twice.
  virtual bool WantsFileList() const { return true; }
  // A file's pass has ended; `pages` is its page count in that pass.
  virtual void FilePrinted(const std::string& /*file_name*/, bool /*first_side*/,
                           int /*pages*/) {}
};

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_PRINT_OBSERVER_H_
