#include "print/run_symbols.h"

#include <utility>

namespace vekpage {

namespace {

std::vector<std::string> PathsOf(const RunEntries& entries) {
  std::vector<std::string> paths;
  for (const RunEntry& entry : entries) {
    // A copy or a form's text is not the file ctags would read.
    const bool own = !MadeByRun(entry) && !entry.file.copy && !entry.file.form;
    paths.push_back(own ? entry.file.name : std::string());
  }
  return paths;
}

std::map<std::string, std::size_t> IndexOf(const RunEntries& entries) {
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].file.name, i);
  return index;
}

}  // namespace

RunSymbols::RunSymbols(TagFinder& finder, const RunEntries& entries,
                       int threads, std::string uses)
    : index_of_(IndexOf(entries)),
      ahead_(finder, PathsOf(entries), threads),
      uses_(std::move(uses)) {}

const std::vector<Definition>& RunSymbols::DefinitionsOf(const RunEntry& entry,
                                                         PrintObserver& observer) {
  if (MadeByRun(entry) || entry.file.copy || entry.file.form) return none_;
  const auto found = index_of_.find(entry.file.name);
  if (found == index_of_.end()) return none_;
  const FileSymbols& symbols = ahead_.Of(found->second);
  switch (symbols.status) {
    case SymbolsStatus::kOk:
      return symbols.definitions;
    case SymbolsStatus::kNoFinder:
      finder_found_ = false;
      if (!warned_) observer.Warning("ctags not found: printing without " + uses_);
      break;
    case SymbolsStatus::kFailed:
      if (!warned_) {
        observer.Warning(entry.file.name + ": ctags failed (" + symbols.message +
                         "): printed without " + uses_);
      }
      break;
  }
  warned_ = true;
  return none_;
}

const GuideWords* RunSymbols::GuideOf(const RunEntry& entry, PrintObserver& observer) {
  const auto found = index_of_.find(entry.file.name);
  if (found == index_of_.end()) return nullptr;
  std::unique_ptr<GuideWords>& guide = guides_[found->second];
  if (!guide) {
    const std::vector<Definition>& definitions = DefinitionsOf(entry, observer);
    if (definitions.empty()) return nullptr;
    guide = std::make_unique<GuideWords>(definitions);
  }
  return guide.get();
}

TagFinder& SystemTagFinder() {
  static CtagsFinder finder;
  return finder;
}

}  // namespace vekpage
