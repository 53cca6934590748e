#include "symbols/symbols_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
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
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      if (paths_[i].empty()) {
        results_[i] = FileSymbols{};
      } else {
        asked.push_back(i);
      }
    }
    const std::size_t wanted =
        threads < 1 ? 0 : std::min(static_cast<std::size_t>(threads), asked.size());
    // A few batches per worker: each run of the finder has a start-up cost,
    // and the first files are wanted first.
    const std::size_t size = std::clamp<std::size_t>(
        asked.size() / (std::max<std::size_t>(wanted, 1) * 4), 1, kMostFilesPerRun);
    for (std::size_t i = 0; i < asked.size(); i += size) {
      batches_.emplace_back(
          asked.begin() + static_cast<std::ptrdiff_t>(i),
          asked.begin() + static_cast<std::ptrdiff_t>(std::min(i + size, asked.size())));
      for (std::size_t k = i; k < std::min(i + size, asked.size()); ++k)
        batch_of_[asked[k]] = batches_.size() - 1;
    }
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
      if (!results_.at(index)) FindBatch(batch_of_.at(index));
      return *results_[index];
    }
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return results_.at(index).has_value(); });
    return *results_[index];
  }

 private:
  static constexpr std::size_t kMostFilesPerRun = 32;

  // Finds the files of batch `b` and stores what was found.
  void FindBatch(std::size_t b) {
    const std::vector<std::size_t>& batch = batches_[b];
    std::vector<FileSymbols> found;
    // A run that stops leaves the rest unasked; nobody waits for them.
    if (no_finder_ || stop_) {
      found.assign(batch.size(), FileSymbols{SymbolsStatus::kNoFinder, {}, {}});
    } else {
      std::vector<std::string> paths;
      for (const std::size_t i : batch) paths.push_back(paths_[i]);
      found = finder_.FindAll(paths);
      found.resize(batch.size());
      for (const FileSymbols& symbols : found) {
        if (symbols.status == SymbolsStatus::kNoFinder) no_finder_ = true;
      }
    }
    {
      std::lock_guard lock(mutex_);
      for (std::size_t k = 0; k < batch.size(); ++k)
        results_[batch[k]] = std::move(found[k]);
    }
    done_.notify_all();
  }

  void Work() {
    for (;;) {
      const std::size_t b = next_.fetch_add(1);
      if (b >= batches_.size()) {
        // Done with the list: the place goes back to the pages' workers.
        ThreadBudget::Shared().Give(1);
        return;
      }
      FindBatch(b);
    }
  }

  TagFinder& finder_;
  const std::vector<std::string> paths_;
  std::vector<std::optional<FileSymbols>> results_;  // under mutex_ with workers
  std::vector<std::vector<std::size_t>> batches_;    // of indexes into paths_, in order
  std::map<std::size_t, std::size_t> batch_of_;      // index -> its batch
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
