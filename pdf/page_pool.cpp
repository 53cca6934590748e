#include "pdf/page_pool.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

namespace vekpage {

namespace {

// Pages a worker takes at once, and the pages that gather in the queue
// before a sleeping worker is woken for them: one wake-up, one lock for a
// batch. Small pages (a file of a few lines) cost less to build than a
// wake-up each.
constexpr std::size_t kBatch = 4;

}  // namespace

PagePool::PagePool(int threads, ThreadBudget& budget)
    : most_(static_cast<std::size_t>(std::max(1, threads))), budget_(budget) {}

PagePool::~PagePool() {
  Cancel();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (auto& t : threads_) t.join();
  budget_.Give(static_cast<int>(threads_.size()));
}

void PagePool::Add(std::unique_ptr<PageJob> job) {
  PageJob* page = job.get();
  in_flight_.push_back(std::move(job));
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(page);
    // One page alone is built by the writer when it needs it (Next): a
    // document of one page starts no thread. A worker starts when more
    // pages wait than the idle ones would take.
    if (queue_.size() >= 2 && idle_ * kBatch < queue_.size() && threads_.size() < most_ &&
        budget_.Take(1) == 1) {
      try {
        // A worker that starts counts as idle until it takes a page.
        threads_.emplace_back([this] { Run(); });
        ++idle_;
      } catch (const std::system_error&) {
        // No thread to be had: the workers there are, or the writer itself
        // (Next), build the page.
        budget_.Give(1);
      }
    }
    // A worker that starts looks at the queue before it sleeps; a sleeping
    // one is woken when a batch has gathered.
    wake = idle_ > 0 && queue_.size() % kBatch == 0;
  }
  if (wake) work_.notify_one();
}

std::unique_ptr<PageJob> PagePool::Next(bool wait, Deflater& deflater) {
  if (in_flight_.empty()) return nullptr;
  PageJob& job = *in_flight_.front();
  if (!wait) {
    if (!Done(job)) return nullptr;
  } else {
    // Rather than wait for a page that no worker has started (or that a
    // worker handed back), the writer builds it itself.
    while (!Wait(job)) {
      if (!TakeBack(job)) continue;
      try {
        job.Build(deflater);
      } catch (...) {
        job.error = std::current_exception();
      }
      job.done = true;
    }
  }
  std::unique_ptr<PageJob> done = std::move(in_flight_.front());
  in_flight_.pop_front();
  return done;
}

void PagePool::Cancel() noexcept {
  {
    std::lock_guard lock(mutex_);
    for (PageJob* job : queue_) job->done = true;
    queue_.clear();
  }
  for (auto& job : in_flight_) {
    // A page a worker handed back after the queue was emptied is dropped
    // here.
    while (!Wait(*job)) {
      if (TakeBack(*job)) job->done = true;
    }
  }
  in_flight_.clear();
}

bool PagePool::TakeBack(PageJob& job) {
  std::lock_guard lock(mutex_);
  const auto it = std::find(queue_.begin(), queue_.end(), &job);
  if (it == queue_.end()) return false;
  queue_.erase(it);
  return true;
}

bool PagePool::Wait(PageJob& job) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] {
    return job.done || std::find(queue_.begin(), queue_.end(), &job) != queue_.end();
  });
  return job.done;
}

bool PagePool::Done(PageJob& job) {
  std::lock_guard lock(mutex_);
  return job.done;
}

void PagePool::Run() {
  Deflater deflater;
  std::vector<PageJob*> batch;
  batch.reserve(kBatch);
  for (bool first = true;; first = false) {
    {
      std::unique_lock lock(mutex_);
      if (!first) ++idle_;
      work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;
      batch.clear();
      while (!queue_.empty() && batch.size() < kBatch) {
        batch.push_back(queue_.front());
        queue_.pop_front();
      }
    }
    for (std::size_t i = 0; i < batch.size(); ++i) {
      PageJob* job = batch[i];
      try {
        job->Build(deflater);
      } catch (const std::bad_alloc&) {
        // No memory for this worker (its compressor, its stream): the
        // pages not built go back to the front of the queue, in their
        // order, for another worker or the writer (Next), which may still
        // have memory, and the worker ends. Build leaves the page's ops as
        // they were until it succeeds.
        {
          std::lock_guard lock(mutex_);
          queue_.insert(queue_.begin(), batch.begin() + static_cast<std::ptrdiff_t>(i),
                        batch.end());
        }
        done_.notify_all();
        work_.notify_one();
        return;
      } catch (...) {
        job->error = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        job->done = true;
      }
      // No system call unless the writer waits.
      done_.notify_all();
    }
  }
}

}  // namespace vekpage
