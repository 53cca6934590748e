#include "symbols/symbols_ahead.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "os/thread_budget.h"

namespace vekpage {

class SymbolsAheadWorkers {
 public:
  SymbolsAheadWorkers(TagFinder& finder, std::vector<std::string> paths, int threads)
      : finder_(finder), paths_(std::move(paths)), results_(paths_.size()) {
    const std::size_t wanted =
        threads < 1 ? 0 : std::min(static_cast<std::size_t>(threads), paths_.size());
    // Reserved first: a thread once started must find its place.
    threads_.reserve(wanted);
    const int places = ThreadBudget::Shared().Take(static_cast<int>(wanted));
    for (int i = 0; i < places; ++i) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        // Fewer workers only find more slowly; with none, Of finds alone.
        ThreadBudget::Shared().Give(places - i);
        break;
      }
    }
  }

  ~SymbolsAheadWorkers() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

  const FileSymbols& Of(std::size_t index) {
    if (threads_.empty()) {
      std::optional<FileSymbols>& result = results_.at(index);
      if (!result) result = FindOne(index);
      return *result;
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return results_.at(index).has_value(); });
    return *results_[index];
  }

 private:
  FileSymbols FindOne(std::size_t index) {
    if (paths_[index].empty()) return FileSymbols{};
    if (no_finder_) return FileSymbols{SymbolsStatus::kNoFinder, {}, {}};
    FileSymbols symbols = finder_.Find(paths_[index]);
    if (symbols.status == SymbolsStatus::kNoFinder) no_finder_ = true;
    return symbols;
  }

  void Work() {
    for (;;) {
      const std::size_t index = next_.fetch_add(1);
      if (index >= paths_.size()) {
        // Done with the list: the place goes back to the pages' workers.
        ThreadBudget::Shared().Give(1);
        return;
      }
      // A run that stops leaves the rest unasked; nobody waits for them.
      FileSymbols symbols =
          stop_ ? FileSymbols{SymbolsStatus::kNoFinder, {}, {}} : FindOne(index);
      {
        std::lock_guard lock(mutex_);
        results_[index] = std::move(symbols);
      }
      done_.notify_all();
    }
  }

  TagFinder& finder_;
  const std::vector<std::string> paths_;
  std::vector<std::optional<FileSymbols>> results_;  // under mutex_ with workers
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> no_finder_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::thread> threads_;  // last: they use everything above
};

SymbolsAhead::SymbolsAhead(TagFinder& finder, std::vector<std::string> paths, int threads)
    : workers_(std::make_unique<SymbolsAheadWorkers>(finder, std::move(paths), threads)) {
}

SymbolsAhead::~SymbolsAhead() = default;

const FileSymbols& SymbolsAhead::Of(std::size_t index) { return workers_->Of(index); }

}  // namespace vekpage
