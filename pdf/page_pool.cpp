#include "pdf/page_pool.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

namespace vekpage {

namespace {

// The work (PageJob::Weight) a worker takes at once, and that gathers in
// the queue before a sleeping worker is woken for it: one wake-up, one lock
// for a batch. About seven full pages of a listing (some 2,300 of weight
// each), or fourteen of a file of 50 lines: small pages cost less to build
// than a wake-up each.
constexpr std::size_t kBatchWeight = 16384;
// Pages in flight a worker at most, whatever they weigh: empty backs weigh
// nothing.
constexpr std::size_t kMostPagesPerWorker = 64;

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

bool PagePool::Backlogged() const {
  return in_flight_weight_ > (most_ + 1) * kBatchWeight ||
         in_flight_.size() > most_ * kMostPagesPerWorker;
}

void PagePool::Add(std::unique_ptr<PageJob> job) {
  PageJob* page = job.get();
  const std::size_t weight = page->Weight();
  if (weight == 0) {
    // Nothing drawn: built as it stands, here, and never queued.
    page->BuildIfBlank();
    page->done = true;
    in_flight_.push_back(InFlightPage{std::move(job), 0});
    return;
  }
  in_flight_.push_back(InFlightPage{std::move(job), weight});
  in_flight_weight_ += weight;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(page);
    queued_weight_ += weight;
    unannounced_ += weight;
    // One page alone is built by the writer when it needs it (Next): a
    // document of one page starts no thread. A worker starts when more
    // work waits than the idle ones would take.
    if (queue_.size() >= 2 && idle_ * kBatchWeight < queued_weight_ &&
        threads_.size() < most_ && budget_.Take(1) == 1) {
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
    wake = idle_ > 0 && unannounced_ >= kBatchWeight;
    if (wake) unannounced_ = 0;
  }
  if (wake) work_.notify_one();
}

std::unique_ptr<PageJob> PagePool::Next(bool wait, Deflater& deflater) {
  if (in_flight_.empty()) return nullptr;
  PageJob& job = *in_flight_.front().job;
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
  std::unique_ptr<PageJob> done = std::move(in_flight_.front().job);
  in_flight_weight_ -= in_flight_.front().weight;
  in_flight_.pop_front();
  return done;
}

void PagePool::Cancel() noexcept {
  {
    std::lock_guard lock(mutex_);
    for (PageJob* job : queue_) job->done = true;
    queue_.clear();
    queued_weight_ = 0;
    unannounced_ = 0;
  }
  for (InFlightPage& page : in_flight_) {
    // A page a worker handed back after the queue was emptied is dropped
    // here.
    while (!Wait(*page.job)) {
      if (TakeBack(*page.job)) page.job->done = true;
    }
  }
  in_flight_.clear();
  in_flight_weight_ = 0;
}

bool PagePool::TakeBack(PageJob& job) {
  std::lock_guard lock(mutex_);
  const auto it = std::find(queue_.begin(), queue_.end(), &job);
  if (it == queue_.end()) return false;
  queued_weight_ -= std::min(queued_weight_, job.Weight());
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
  for (bool first = true;; first = false) {
    {
      std::unique_lock lock(mutex_);
      if (!first) ++idle_;
      work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;
      batch.clear();
      std::size_t taken = 0;
      while (!queue_.empty() && (batch.empty() || taken < kBatchWeight)) {
        PageJob* job = queue_.front();
        const std::size_t weight = job->Weight();
        // A page that would make the batch much more than a batch is left
        // for the next worker.
        if (!batch.empty() && taken + weight > kBatchWeight + kBatchWeight / 2) break;
        batch.push_back(job);
        taken += weight;
        queue_.pop_front();
      }
      queued_weight_ -= std::min(queued_weight_, taken);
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
          for (std::size_t k = i; k < batch.size(); ++k)
            queued_weight_ += batch[k]->Weight();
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
