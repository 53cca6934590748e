#ifndef VEKPAGE_PRINT_PRINT_RUN_H_
#define VEKPAGE_PRINT_PRINT_RUN_H_

#include <stdexcept>
#include <string>
#include <vector>

#include "device/printer_device.h"
#include "device/printer_slot.h"
#include "print/listing_geometry.h"
#include "print/print_observer.h"
#include "print/run_inputs.h"
#include "print/run_options.h"

namespace vekpage {

enum class RunOutcome { kEnded, kDiscarded };

// No page of any file of a run falls in its page ranges: "nothing to print:
// no page of the files is in the page range RANGE", RANGE as typed, and
// widened after it ("40- (widened to whole sheets: 39-)") when it was.
class ENothingToPrint : public std::runtime_error {
 public:
  explicit ENothingToPrint(const std::string& range)
      : std::runtime_error("nothing to print: no page of the files is in the page range " +
                           range) {}
};

// A run of --changed whose folders hold no file that differs from the
// revision, and nothing else to print.
class ENothingChanged : public std::runtime_error {
 public:
  explicit ENothingChanged(const std::string& revision)
      : std::runtime_error("nothing to print: no file differs from " + revision) {}
};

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
// (FindFolderFiles with all_files, include, exclude and, for changed,
// changed_since), before the inputs are checked; a found file that looks binary is skipped with a Warning,
// unless it is a form to convert (ConvertsAsForm); a found form that is a unit's
// companion prints once, as the companion. A folder with nothing in it gets
// a Warning (with changed, "FOLDER: no file differs from REV", when the
// run has other inputs); a list left empty raises ENothingChanged with
// changed, else std::runtime_error("No file to print"). With changes (else
// changed), git is asked for each file's change bars before BeginDoc; with
// revision, for each file's last commit (FileRevisions). Every form to convert (named, companion, found) is read through
// once after the inputs' checks and before BeginDoc; the first that fails
// raises EBrokenForm naming it. A form stored as text prints as it stands,
// with a Note ("FILE: a text form, printed as stored"). With toc, a contents listing ("contents", stamped with the run's
// start) goes first, through both sides like a file. With pages, each file
// prints only those pages, widened to whole sheets unless kOff (a Warning
// says so, "pages 4-5 (widened to whole sheets: 3-6)", once); a file with
// none of them gets a Warning naming the range likewise, and a run that
// would print no page of any file (the contents does not count) aborts its
// document and raises ENothingToPrint.
RunOutcome PrintListings(FileList& files, const RunOptions& options,
                         PrinterDevice& printer, PrintObserver& observer);

// The same on the process-wide Printer().
RunOutcome PrintListings(FileList& files, int layout, PrintObserver& observer);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_PRINT_RUN_H_
