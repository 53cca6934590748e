#ifndef VEKPAGE_PRINT_FOUND_FILE_LOOKS_H_
#define VEKPAGE_PRINT_FOUND_FILE_LOOKS_H_

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/thread_budget.h"

namespace vekpage {

// Looks into the files a folder's walk found (FoundFileLooksBinary), a batch
// at a time, on a few threads beside the caller's, which takes its share:
// a folder of thousands of small files costs an open, an fstat, a read and
// a close each, most of it waiting on the file system. The threads are
// places of `budget`, taken at the first batch of kFewFiles files or more
// (a smaller one the caller looks into alone) and given back once joined;
// with none to be had, the caller looks into every file itself.
//
// Calls come from one thread.
class FoundFileLooks {
 public:
  struct Look {
    bool binary = false;
    // What the look opened (FoundFileLooksBinary's `opened`): st_ino 0 for
    // none.
    struct stat opened {};
  };

  static constexpr std::size_t kFewFiles = 16;

  // At most `threads` threads beside the caller's.
  explicit FoundFileLooks(int threads, ThreadBudget& budget = ThreadBudget::Shared());
  ~FoundFileLooks();
  FoundFileLooks(const FoundFileLooks&) = delete;
  FoundFileLooks& operator=(const FoundFileLooks&) = delete;

  // Looks into each of `paths`; `looks` gets one a path, in their order.
  // Returns once every one is done.
  void LookAll(const std::vector<std::string>& paths, std::vector<Look>& looks);

 private:
  void Run();
  // Takes the batch's next paths until none is left.
  void TakeShare(const std::vector<std::string>& paths, std::vector<Look>& looks);

  const int most_;
  ThreadBudget& budget_;
  std::vector<std::thread> threads_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  bool stop_ = false;
  unsigned long long batch_ = 0;  // the batch under way, counted
  const std::vector<std::string>* paths_ = nullptr;
  std::vector<Look>* looks_ = nullptr;
  std::atomic<std::size_t> next_{0};  // the next path to take
  std::size_t left_ = 0;              // paths not yet looked into
  int active_ = 0;                    // threads in the batch, the caller's aside
};

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_FOUND_FILE_LOOKS_H_
