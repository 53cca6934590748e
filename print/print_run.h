#ifndef VEKPAGE_PRINT_PRINT_RUN_H_
#define VEKPAGE_PRINT_PRINT_RUN_H_

#include <stdexcept>
#include <string>
#include <vector>

#include "device/printer_device.h"
#include "print/listing_geometry.h"
#include "print/run_inputs.h"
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
  // A file's pass has ended; `pages` is its page count in that pass.
  virtual void FilePrinted(const std::string& /*file_name*/, bool /*first_side*/,
                           int /*pages*/) {}
};

enum class RunOutcome { kEnded, kDiscarded };

// The whole two-sided print run on `printer`: geometry, companions, the
// checks of every input (PrepareRunInputs, which also reads every input that
// can be read only once into its copy, and CheckScratchFolder when a form
// file is to be converted), BeginDoc, first side, FlushPages, the prompt,
// then the second side and EndDoc, or Abort. A failed check raises before
// BeginDoc, so that nothing is printed or sent. Any failure after BeginDoc aborts the
// document and closes the source stream before the error goes on, so no document is left
// open. Raises EPageTooSmall before BeginDoc when fewer than 3 lines fit a page.
// GeometryReady comes right after measuring (before that check and before
// the companions are appended); an exception from an observer call after
// BeginDoc is handled like any other failure. A failure of Abort while
// handling a failure is dropped in favour of the first error. Returns
// kDiscarded after a Cancel or a Progress answer of false (the document
// aborted), kEnded after EndDoc. The title is not set.
RunOutcome PrintListings(FileList& files, int layout, PrinterDevice& printer,
                         PrintObserver& observer);

// The run as `options` asks for it: the layout, the sides, the text and the
// page choices of RunOptions. The sides (RunOptions::duplex):
//   kManual: the two-sided run above, one-sided on the printer (SetSides).
//            When the first side leaves nothing for the second (every file
//            has one page) the document ends after the first side, without
//            the prompt or a second job, and a kVerbose note says so.
//   kAuto:   one pass, every file's pages in order; after a file with an odd
//            number of pages an empty page when another file follows, so
//            that every file begins on a sheet of its own; no empty page at
//            the end. The printer prints two-sided: turned over the long
//            edge for the portrait layout 1, the short edge for 2 and 3.
//            A printer that cannot raises ETwoSidedUnsupported from
//            BeginDoc, before anything is sent.
//   kOff:    one pass, every page in order, no empty page; one-sided.
// A folder of `files` is replaced in the list by the files found under it
// (FindFolderFiles with all_files, include and exclude), before the inputs
// are checked; a found file that looks binary is skipped with a Warning,
// unless it is a form file (converted); a found form that is a unit's
// companion prints once, as the companion. A folder with nothing in it gets
// a Warning; a list left empty raises std::runtime_error("No file to
// print"). With toc, a contents listing ("contents", stamped with the run's
// start) goes first, through both sides like a file. With pages, each file
// prints only those pages, widened to whole sheets unless kOff (a Note says
// so); a file with none of them gets a Warning, and a run that would print
// no page at all aborts its document and returns kEnded after a Warning.
RunOutcome PrintListings(FileList& files, const RunOptions& options,
                         PrinterDevice& printer, PrintObserver& observer);

// The same on the process-wide Printer().
RunOutcome PrintListings(FileList& files, int layout, PrintObserver& observer);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_PRINT_RUN_H_
