#ifndef VEKPAGE_PRINT_CONTENTS_PAGE_H_
#define VEKPAGE_PRINT_CONTENTS_PAGE_H_

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "print/file_pass.h"
#include "print/run_entries.h"
#include "print/run_options.h"
#include "project/git_revisions.h"

namespace vekpage {

// One line of a run's contents: a document and where it prints.
struct ContentsRow {
  std::string name;  // as the contents shows it: relative to its folder
  long long lines = 0;
  int pages = 0;  // the pages the run prints of it
  int start = 0;  // its first sheet (two-sided) or page (one-sided); 0: none
};

// The rows of `entries` (the run's files, without the contents), every file
// read once to count its lines and its pages chosen by the page ranges set
// on `run` (PrintRunState::Wanted). With `sheets` (the two-sided modes) a
// document starts on a sheet and takes the sheets of its odd pages. The
// contents' own pages, a heading and a line per file, come first. Raises
// what opening and reading a file raise.
std::vector<ContentsRow> CountContents(const RunEntries& entries, bool sheets,
                                       PrintRunState& run);

// The text of the contents: a heading row, then one row per file with
// where it starts ("-" for none), its pages, its lines and its name. With
// `sheets` (the two-sided modes) a row gives the sheet it starts on and the
// page, counted through both sides of the sheets in reading order:
//
//   sheet   page  pages    lines  file
//       2      3      3      120  src/a.pas
//
// one-sided, the page alone.
std::string ContentsText(const std::vector<ContentsRow>& rows, bool sheets);

// The document's page (1 the first, as the printer gets them) where a row
// that starts at `start` (ContentsRow::start) begins in `duplex` mode: a
// two-sided document in reading order has the front and the back of every
// sheet; the two-pass order (manual) has the fronts first, one a sheet.
int StartPageOf(int start, DuplexMode duplex);

// What the contents of a run given `named` lists, as its header shows it:
// "contents of " and the one file or folder named, made absolute; for
// several, the first and how many more. With `head`, the work tree's HEAD
// follows: " at a1b2c3d (main)", or " at a1b2c3d" when it is detached.
std::string ContentsName(const FileList& named,
                         const std::optional<WorkTreeHead>& head = std::nullopt);

// The contents of a run of `entries` as its first entry: named by
// ContentsName(`named`), with the HEAD (HeadOf) of the work tree that holds
// the one file or folder named when the options' revision is on, kept in an unnamed file of TemporaryFolder(), so
// that it vanishes however the run ends, and stamped with `run_start`; each
// row of a file that prints a link to the page where it begins. Raises what
// CountContents raises, EInOutError when the text cannot be kept, and
// EUndatableInput when `run_start` cannot be stamped.
RunEntry ContentsEntry(const RunEntries& entries, const FileList& named,
                       const RunOptions& options, PrintRunState& run,
                       std::time_t run_start);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_CONTENTS_PAGE_H_
