#ifndef VEKPAGE_SYMBOLS_SYMBOLS_AHEAD_H_
#define VEKPAGE_SYMBOLS_SYMBOLS_AHEAD_H_

#include <memory>
#include <string>
#include <vector>

#include "symbols/definition.h"
#include "symbols/tag_finder.h"

namespace vekpage {

class SymbolsAheadWorkers;

// Finds the definitions of a list of files ahead of their use: each worker
// thread takes its share of the list (every Nth file of N workers, so that
// all go through it side by side, in its order, and the first files are
// ready first) and asks the finder for them with TagFinder::FindEach, a few
// hundred files to a run, each file ready as soon as the finder hands it
// over. Once the finder says it cannot be run, the files not yet asked are
// not asked and give kNoFinder too.
// Calls come from one thread; the finder is borrowed and must outlive the
// object.
class SymbolsAhead {
 public:
  // Starts up to `threads` workers (no more than there are files, nor than
  // the shared ThreadBudget gives; each gives its place back when the list
  // is done) on `paths`; an empty path is a file with no definitions (a pipe, a form),
  // not asked of the finder. With `threads` below 1, or when no thread can
  // be started, Of asks the finder itself, on the caller's thread. Raises
  // std::bad_alloc.
  SymbolsAhead(TagFinder& finder, std::vector<std::string> paths, int threads);
  // Stops the workers and the finder's runs under way (FindEach's stop)
  // and waits for them.
  ~SymbolsAhead();
  SymbolsAhead(const SymbolsAhead&) = delete;
  SymbolsAhead& operator=(const SymbolsAhead&) = delete;

  // The definitions of file `index` of the list, after waiting for them.
  const FileSymbols& Of(std::size_t index);

 private:
  std::unique_ptr<SymbolsAheadWorkers> workers_;
};

}  // namespace vekpage

#endif  // VEKPAGE_SYMBOLS_SYMBOLS_AHEAD_H_
