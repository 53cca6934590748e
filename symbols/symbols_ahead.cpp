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

#include "os/process.h"
#include "os/thread_budget.h"

namespace vekpage {

class SymbolsAheadWorkers {
 public:
  SymbolsAheadWorkers(TagFinder& finder, std::vector<std::string> paths, int threads)
      : finder_(finder), paths_(std::move(paths)), results_(paths_.size()) {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      if (paths_[i].empty()) {
        results_[i] = FileSymbols{};
      } else {
        asked_.push_back(i);
      }
    }
    const std::size_t wanted =
        threads < 1 ? 0 : std::min(static_cast<std::size_t>(threads), asked_.size());
    // Reserved first: a thread once started must find its place.
    threads_.reserve(wanted);
    const int places = ThreadBudget::Shared().Take(static_cast<int>(wanted));
    for (int i = 0; i < places; ++i) {
      try {
        threads_.emplace_back([this, i] { Work(static_cast<std::size_t>(i)); });
      } catch (const std::system_error&) {
        // Fewer workers only find more slowly; with none, Of finds alone.
        ThreadBudget::Shared().Give(places - i);
        break;
      }
    }
    if (threads_.empty()) {
      // On the caller's thread, a run of files at a time as they are asked
      // for: a few runs in all, the first files soon.
      const std::size_t size =
          std::clamp<std::size_t>(asked_.size() / 4, 1, kMostFilesPerCallerRun);
      for (std::size_t k = 0; k < asked_.size(); ++k) run_of_[asked_[k]] = k / size;
      run_size_ = size;
    }
    {
      std::lock_guard lock(mutex_);
      workers_ = threads_.size();
    }
    started_.notify_all();
  }

  ~SymbolsAheadWorkers() {
    // Ends the finder's runs under way, even one that says nothing.
    stop_.Stop();
    for (std::thread& thread : threads_) thread.join();
  }

  const FileSymbols& Of(std::size_t index) {
    if (threads_.empty()) {
      if (!results_.at(index)) FindOnCaller(run_of_.at(index));
      return *results_[index];
    }
    std::unique_lock lock(mutex_);
    if (!results_.at(index)) {
      waiting_for_ = index;
      done_.wait(lock, [&] { return results_[index].has_value(); });
      waiting_for_ = kNone;
    }
    return *results_[index];
  }

 private:
  static constexpr std::size_t kMostFilesPerCallerRun = 32;
  // A bound on a run's command line: a few hundred names.
  static constexpr std::size_t kMostFilesPerWorkerRun = 256;

  void FindOnCaller(std::size_t run) {
    const std::size_t first = run * run_size_;
    const std::size_t last = std::min(first + run_size_, asked_.size());
    std::vector<std::string> paths;
    for (std::size_t k = first; k < last; ++k) paths.push_back(paths_[asked_[k]]);
    std::vector<FileSymbols> found;
    if (no_finder_) {
      found.assign(paths.size(), FileSymbols{SymbolsStatus::kNoFinder, {}, {}});
    } else {
      found = finder_.FindAll(paths);
      found.resize(paths.size());
    }
    for (std::size_t k = first; k < last; ++k) {
      if (found[k - first].status == SymbolsStatus::kNoFinder) no_finder_ = true;
      results_[asked_[k]] = std::move(found[k - first]);
    }
  }

  void Store(std::size_t index, FileSymbols symbols) {
    if (symbols.status == SymbolsStatus::kNoFinder) no_finder_ = true;
    bool wanted = false;
    {
      std::lock_guard lock(mutex_);
      results_[index] = std::move(symbols);
      wanted = waiting_for_ == index;
    }
    // Only the file waited for wakes the caller: the others would wake it
    // for nothing, a file at a time.
    if (wanted) done_.notify_one();
  }

  // Worker `w` of the started ones takes every one of their number of the
  // files asked, from its own on: all workers go through the list side by
  // side, in its order, so that the first files are ready first. Each run of
  // the finder serves many files, which it hands over one by one.
  void Work(std::size_t w) {
    std::size_t workers = 0;
    {
      std::unique_lock lock(mutex_);
      started_.wait(lock, [&] { return workers_ > 0; });
      workers = workers_;
    }
    std::vector<std::size_t> share;
    for (std::size_t k = w; k < asked_.size(); k += workers) share.push_back(asked_[k]);
    for (std::size_t first = 0; first < share.size() && !stop_.Stopped();
         first += kMostFilesPerWorkerRun) {
      const std::size_t last = std::min(first + kMostFilesPerWorkerRun, share.size());
      if (no_finder_) {
        for (std::size_t k = first; k < last; ++k)
          Store(share[k], FileSymbols{SymbolsStatus::kNoFinder, {}, {}});
        continue;
      }
      std::vector<std::string> paths;
      for (std::size_t k = first; k < last; ++k) paths.push_back(paths_[share[k]]);
      finder_.FindEach(
          paths,
          [&](std::size_t k, FileSymbols symbols) {
            if (k < paths.size()) Store(share[first + k], std::move(symbols));
          },
          &stop_);
    }
    // Done with the list: the place goes back to the pages' workers.
    ThreadBudget::Shared().Give(1);
  }

  TagFinder& finder_;
  const std::vector<std::string> paths_;
  std::vector<std::optional<FileSymbols>> results_;  // under mutex_ with workers
  std::vector<std::size_t> asked_;                   // indexes into paths_, in order
  std::map<std::size_t, std::size_t> run_of_;        // without workers: index -> its run
  std::size_t run_size_ = 1;
  ProcessStop stop_;
  std::atomic<bool> no_finder_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t waiting_for_ = kNone;  // under mutex_: the file Of waits for
  std::condition_variable started_;
  std::size_t workers_ = 0;           // under mutex_: set once all are started
  std::vector<std::thread> threads_;  // last: they use everything above
};

SymbolsAhead::SymbolsAhead(TagFinder& finder, std::vector<std::string> paths, int threads)
    : workers_(std::make_unique<SymbolsAheadWorkers>(finder, std::move(paths), threads)) {
}

SymbolsAhead::~SymbolsAhead() = default;

const FileSymbols& SymbolsAhead::Of(std::size_t index) { return workers_->Of(index); }

}  // namespace vekpage
