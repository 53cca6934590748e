/*
 * Spreads one batch of paths over the calling thread and workers that claim indexes from a shared
 * atomic counter. LookAll publishes the batch under the mutex, takes its own share, then waits
 * until no path is left and no worker is inside. Workers sleep in Run between batches and end once
 * the destructor sets the stop flag.
 */
#include "print/found_file_looks.h"

#include <system_error>

#include "project/project_files.h"

namespace vekpage {

FoundFileLooks::FoundFileLooks(int threads, ThreadBudget& budget)
    : most_(threads), budget_(budget) {}

FoundFileLooks::~FoundFileLooks() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  budget_.Give(static_cast<int>(threads_.size()));
}

void FoundFileLooks::LookAll(const std::vector<std::string>& paths,
                             std::vector<Look>& looks) {
  looks.assign(paths.size(), Look{});
  if (paths.empty()) return;
  // A few files are looked into here: threads cost more than they would
  // save.
  if (!started_ && paths.size() >= kFewFiles) {
    started_ = true;
    const int places = most_ > 0 ? budget_.Take(most_) : 0;
    int started = 0;
    for (; started < places; ++started) {
      try {
        threads_.emplace_back([this] { Run(); });
      } catch (const std::system_error&) {
        break;
      }
    }
    // Only places without a thread go back now, as the destructor returns the rest: with 4 taken
    // and 3 started, 1.
    budget_.Give(places - started);
  }
  {
    std::lock_guard lock(mutex_);
    paths_ = &paths;
    looks_ = &looks;
    next_.store(0);
    left_ = paths.size();
    ++batch_;
  }
  if (!threads_.empty() && paths.size() >= kFewFiles) work_.notify_all();
  TakeShare(paths, looks);
  // The batch stays until no thread is in it any more.
  std::unique_lock lock(mutex_);
  // A worker may enter late and find no path left, yet it still reads the vector and the counter,
  // so active_ must reach 0 too.
  done_.wait(lock, [this] { return left_ == 0 && active_ == 0; });
  paths_ = nullptr;
  looks_ = nullptr;
}

void FoundFileLooks::TakeShare(const std::vector<std::string>& paths,
                               std::vector<Look>& looks) {
  std::size_t done = 0;
  for (std::size_t i = next_.fetch_add(1); i < paths.size(); i = next_.fetch_add(1)) {
    Look& look = looks[i];
    look.binary = FoundFileLooksBinary(paths[i], &look.opened);
    ++done;
  }
  std::lock_guard lock(mutex_);
  left_ -= done;
}

void FoundFileLooks::Run() {
  unsigned long long seen = 0;
  for (;;) {
    const std::vector<std::string>* paths = nullptr;
    std::vector<Look>* looks = nullptr;
    {
      std::unique_lock lock(mutex_);
      // The null test keeps a late waker out of a finished batch; seen stops it from entering one
      // twice.
      work_.wait(lock, [&] { return stop_ || (batch_ != seen && paths_ != nullptr); });
      if (stop_) return;
      seen = batch_;
      paths = paths_;
      looks = looks_;
      ++active_;
    }
    TakeShare(*paths, *looks);
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      --active_;
      last = left_ == 0 && active_ == 0;
    }
    if (last) done_.notify_one();
  }
}

}  // namespace vekpage
