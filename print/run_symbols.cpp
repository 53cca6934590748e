#include "print/run_symbols.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "os/thread_budget.h"

namespace vekpage {

namespace {

// A copy or a form's text is not the file ctags would read.
bool HasOwnFile(const RunEntry& entry) {
  return !MadeByRun(entry) && !entry.file.copy && !entry.file.form;
}

std::vector<std::string> PathsOf(const RunEntries& entries) {
  std::vector<std::string> paths;
  for (const RunEntry& entry : entries)
    paths.push_back(HasOwnFile(entry) ? entry.file.name : std::string());
  return paths;
}

std::map<std::string, std::size_t> IndexOf(const RunEntries& entries) {
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].file.name, i);
  return index;
}

}  // namespace

RunSymbols::RunSymbols(TagFinder& finder, int threads, std::string uses)
    : ahead_(finder, threads), uses_(std::move(uses)) {}

void RunSymbols::Ask(const RunEntries& entries) {
  index_of_ = IndexOf(entries);
  for (std::size_t i = 0; i < entries.size() && !first_asked_; ++i) {
    if (HasOwnFile(entries[i])) first_asked_ = i;
  }
  ahead_.Ask(PathsOf(entries));
}

bool RunSymbols::FinderRuns(PrintObserver& observer) {
  if (!first_asked_) return true;
  if (ahead_.Of(*first_asked_).status != SymbolsStatus::kNoFinder) return true;
  WarnNoFinder(observer);
  return false;
}

void RunSymbols::WarnNoFinder(PrintObserver& observer) {
  if (!warned_) observer.Warning("ctags not found: printing without " + uses_);
  warned_ = true;
}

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
      WarnNoFinder(observer);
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

int SymbolThreads(const std::vector<std::string>& inputs) {
  const int limit = ThreadBudget::Shared().Limit();
  if (limit <= 1) return 0;
  // Half the budget, at most eight: the pages need the rest, and more
  // ctags side by side (each a few milliseconds of start-up) slowed the
  // pages of a 200-file run on a busy machine more than they saved.
  constexpr int kMostThreads = 8;
  const int share = std::clamp(limit / 2, 1, kMostThreads);
  int files = 0;
  for (const std::string& input : inputs) {
    // The standard input has no file of its own to ask about.
    if (input == "-") continue;
    std::error_code error;
    if (std::filesystem::is_directory(input, error)) return share;
    if (++files >= share) return share;
  }
  return files;
}

}  // namespace vekpage
