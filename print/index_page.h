#ifndef VEKPAGE_PRINT_INDEX_PAGE_H_
#define VEKPAGE_PRINT_INDEX_PAGE_H_

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "print/file_pass.h"
#include "print/listing_geometry.h"
#include "print/print_observer.h"
#include "print/run_entries.h"
#include "print/run_symbols.h"

namespace vekpage {

// One line of a run's index: a definition and where it prints.
struct IndexRow {
  std::string name;
  std::string kind;
  std::string file;    // as the contents shows it: relative to its folder
  std::string target;  // the file as the passes read it (FileToPrint::name)
  int page = 0;        // the file's page that holds the line (its header's number)
  long long line = 0;

  friend bool operator==(const IndexRow&, const IndexRow&) = default;
};

// The rows of the definitions that an index lists (IsIndexDefinition) of
// every entry's file, sorted by name (letter case aside first, then as
// written), then by file and line in the run's order; a page holds
// `geometry`'s lines (its columns of lines_per_page - 2 lines).
std::vector<IndexRow> IndexRows(const RunEntries& entries, RunSymbols& symbols,
                                const ListingGeometry& geometry, PrintObserver& observer);

// The text of the index: a heading, then one line per row, its name, kind
// and file each in a column as wide as the widest (a name at most 40
// characters, a longer one pushing the rest of its line along), then
// "PAGE:LINE".
std::string IndexText(const std::vector<IndexRow>& rows);

// The index of a run of `entries` as an entry that prints after them
// ("index"), each row a link to its definition's page, stamped with
// `run_start`; none when the finder cannot be run. Raises what MadeFile
// raises.
std::optional<RunEntry> IndexEntry(const RunEntries& entries,
                                   RunSymbols& symbols, const ListingGeometry& geometry,
                                   PrintObserver& observer, std::time_t run_start);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_INDEX_PAGE_H_
