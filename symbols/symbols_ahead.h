#ifndef VEKPAGE_SYMBOLS_SYMBOLS_AHEAD_H_
#define VEKPAGE_SYMBOLS_SYMBOLS_AHEAD_H_

#include <memory>
#include <string>
#include <vector>

#include "symbols/definition.h"
#include "symbols/tag_finder.h"

namespace vekpage {

class SymbolsAheadWorkers;

// Finds the definitions of a list of files ahead of their use: worker
// threads, started before the list is known so that the finder's start-up
// overlaps the caller's work until Ask, each ask the finder with
// TagFinder::FindGiven for the next file of the list not yet taken, so that
// all go through it side by side, in its order, and the first files are
// ready first; each file is ready as soon as the finder hands it over. Once
// the finder says it cannot be run, the files not yet asked are not asked
// and give kNoFinder too.
// Calls come from one thread; the finder is borrowed and must outlive the
// object.
class SymbolsAhead {
 public:
  // Starts up to `threads` workers (no more than the shared ThreadBudget
  // gives; each gives its place back when the list is done). With `threads`
  // below 1, or when no thread can be started, Of asks the finder itself,
  // on the caller's thread. Raises std::bad_alloc.
  SymbolsAhead(TagFinder& finder, int threads);
  // The same with the list given at once, and no more workers than files
  // to ask.
  SymbolsAhead(TagFinder& finder, std::vector<std::string> paths, int threads);
  // Stops the workers and the finder's runs under way (FindGiven's stop)
  // and waits for them.
  ~SymbolsAhead();
  SymbolsAhead(const SymbolsAhead&) = delete;
  SymbolsAhead& operator=(const SymbolsAhead&) = delete;

  // The files to find, once: an empty path is a file with no definitions
  // (a pipe, a form), not asked of the finder. Raises std::bad_alloc.
  void Ask(std::vector<std::string> paths);
  // The definitions of file `index` of the list given to Ask, after waiting
  // for them.
  const FileSymbols& Of(std::size_t index);

 private:
  std::unique_ptr<SymbolsAheadWorkers> workers_;
};

}  // namespace vekpage

#endif  // VEKPAGE_SYMBOLS_SYMBOLS_AHEAD_H_
