#ifndef VEKPAGE_PRINT_RUN_SYMBOLS_H_
#define VEKPAGE_PRINT_RUN_SYMBOLS_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "print/print_observer.h"
#include "print/run_entries.h"
#include "symbols/definition_ranges.h"
#include "symbols/symbols_ahead.h"
#include "symbols/tag_finder.h"

namespace vekpage {

// The definitions of a run's files, found ahead of the pages by a tag
// finder, as guide words and for an index. A document with no file of its
// own to ask about (a pipe's copy, a converted form, the contents) has none.
// Calls come from the run's thread; the finder is borrowed and must outlive
// the object.
class RunSymbols {
 public:
  // Starts up to `threads` threads (below 1: none, each file found when it
  // is asked for) that find the definitions of the files Ask gives, so that
  // the finder is ready by then. `uses` names what the definitions are for
  // in the warnings ("guide words", "guide words or index"). Raises
  // std::bad_alloc.
  RunSymbols(TagFinder& finder, int threads, std::string uses);

  // The run's entries, whose files' definitions are found from now on,
  // once, before the calls below. Raises std::bad_alloc.
  void Ask(const RunEntries& entries);

  // The definitions of `entry`'s file, after waiting for them; empty when
  // it has none, the finder cannot be run or failed on it. The first such
  // failure of the run gives `observer` one Warning: "ctags not found:
  // printing without USES", or "FILE: ctags failed (MESSAGE): printed
  // without USES"; later ones give none.
  const std::vector<Definition>& DefinitionsOf(const RunEntry& entry,
                                               PrintObserver& observer);
  // The guide words of `entry`'s file (as DefinitionsOf), kept for the
  // run; null when it has no definitions.
  const GuideWords* GuideOf(const RunEntry& entry, PrintObserver& observer);
  // Whether the finder can be run, as the first file of the run with one
  // of its own says once known (true when there is none), so that what
  // depends on it is decided once, early; when it cannot, `observer` has
  // DefinitionsOf's warning.
  bool FinderRuns(PrintObserver& observer);

 private:
  std::map<std::string, std::size_t> index_of_;  // by FileToPrint::name
  std::optional<std::size_t> first_asked_;       // the first entry asked of the finder
  SymbolsAhead ahead_;
  std::string uses_;
  bool warned_ = false;
  std::map<std::size_t, std::unique_ptr<GuideWords>> guides_;
  const std::vector<Definition> none_;

  // The run's one warning that the finder cannot be run, unless one was
  // given.
  void WarnNoFinder(PrintObserver& observer);
};

// The TagFinder of a run: universal-ctags on PATH.
TagFinder& SystemTagFinder();

// The threads a run's RunSymbols is given for the names `inputs` (files,
// folders) under the shared thread budget's limit: none with one thread,
// else half of them (at most 8), and no more than the files named when no
// folder is among them (none for the standard input alone).
int SymbolThreads(const std::vector<std::string>& inputs);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_RUN_SYMBOLS_H_
