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
  SymbolsAheadWorkers(TagFinder& finder, int threads) : finder_(finder) {
    const int wanted = std::max(0, threads);
    // Reserved first: a thread once started must find its place.
    threads_.reserve(static_cast<std::size_t>(wanted));
    const int places = ThreadBudget::Shared().Take(wanted);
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
    // Ends the finder's runs under way, even one that says nothing, and
    // the workers still waiting for the list.
    {
      std::lock_guard lock(mutex_);
      stop_.Stop();
    }
    listed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  void Ask(std::vector<std::string> paths) {
    std::vector<std::optional<FileSymbols>> results(paths.size());
    std::vector<std::size_t> asked;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (paths[i].empty()) {
        results[i] = FileSymbols{};
      } else {
        asked.push_back(i);
      }
    }
    if (threads_.empty()) {
      // On the caller's thread, a run of files at a time as they are asked
      // for: a few runs in all, the first files soon.
      const std::size_t size =
          std::clamp<std::size_t>(asked.size() / 4, 1, kMostFilesPerCallerRun);
      for (std::size_t k = 0; k < asked.size(); ++k) run_of_[asked[k]] = k / size;
      run_size_ = size;
    }
    {
      std::lock_guard lock(mutex_);
      paths_ = std::move(paths);
      results_ = std::move(results);
      asked_ = std::move(asked);
      listed_known_ = true;
    }
    listed_.notify_all();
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
      if (index >= results_.size()) return;
      results_[index] = std::move(symbols);
      wanted = waiting_for_ == index;
    }
    // Only the file waited for wakes the caller: the others would wake it
    // for nothing, a file at a time.
    if (wanted) done_.notify_one();
  }

  // The next file of the list not yet taken, once the list is known; none
  // once all are taken or the run stops. Once the finder cannot be run,
  // the files not yet taken say so without being asked.
  std::optional<TagFinder::Asked> Next() {
    std::unique_lock lock(mutex_);
    listed_.wait(lock, [&] { return listed_known_ || stop_.Stopped(); });
    if (stop_.Stopped()) return std::nullopt;
    if (no_finder_) {
      bool wanted = false;
      for (; next_ < asked_.size(); ++next_) {
        results_[asked_[next_]] = FileSymbols{SymbolsStatus::kNoFinder, {}, {}};
        wanted = wanted || waiting_for_ == asked_[next_];
      }
      lock.unlock();
      if (wanted) done_.notify_one();
      return std::nullopt;
    }
    if (next_ >= asked_.size()) return std::nullopt;
    const std::size_t index = asked_[next_++];
    return TagFinder::Asked{index, paths_[index]};
  }

  void Work() {
    finder_.FindGiven([this] { return Next(); },
                      [this](std::size_t index, FileSymbols symbols) {
                        Store(index, std::move(symbols));
                      },
                      &stop_);
    // Done with the list: the place goes back to the pages' workers.
    ThreadBudget::Shared().Give(1);
  }

  TagFinder& finder_;
  // Set once by Ask, under mutex_ with workers; read without it after.
  std::vector<std::string> paths_;
  std::vector<std::optional<FileSymbols>> results_;  // under mutex_ with workers
  std::vector<std::size_t> asked_;                   // indexes into paths_, in order
  std::map<std::size_t, std::size_t> run_of_;        // without workers: index -> its run
  std::size_t run_size_ = 1;
  ProcessStop stop_;
  std::atomic<bool> no_finder_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t waiting_for_ = kNone;   // under mutex_: the file Of waits for
  std::condition_variable listed_;    // Ask has given the list, or the run stops
  bool listed_known_ = false;         // under mutex_
  std::size_t next_ = 0;              // under mutex_: into asked_, the next to take
  std::vector<std::thread> threads_;  // last: they use everything above
};

SymbolsAhead::SymbolsAhead(TagFinder& finder, int threads)
    : workers_(std::make_unique<SymbolsAheadWorkers>(finder, threads)) {}

SymbolsAhead::SymbolsAhead(TagFinder& finder, std::vector<std::string> paths, int threads)
    : workers_(std::make_unique<SymbolsAheadWorkers>(
          finder, std::min<int>(threads,
                                static_cast<int>(std::count_if(
                                    paths.begin(), paths.end(),
                                    [](const std::string& p) { return !p.empty(); }))))) {
  workers_->Ask(std::move(paths));
}

SymbolsAhead::~SymbolsAhead() = default;

void SymbolsAhead::Ask(std::vector<std::string> paths) {
  workers_->Ask(std::move(paths));
}

const FileSymbols& SymbolsAhead::Of(std::size_t index) { return workers_->Of(index); }

}  // namespace vekpage
