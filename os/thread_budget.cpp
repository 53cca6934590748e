/*
 * Counts the places for extra threads under one mutex, so that parts starting threads at the same
 * time cannot together pass the limit.
 */
#include "os/thread_budget.h"

#include <algorithm>

#include "os/cores.h"

namespace vekpage {

ThreadBudget::ThreadBudget(int limit) : limit_(std::max(1, limit)) {}

ThreadBudget& ThreadBudget::Shared() {
  // Made at the first call, which is when UsableCores() is asked.
  static ThreadBudget budget(UsableCores());
  return budget;
}

void ThreadBudget::SetLimit(int limit) {
  std::lock_guard lock(mutex_);
  limit_ = std::max(1, limit);
}

int ThreadBudget::Limit() const {
  std::lock_guard lock(mutex_);
  return limit_;
}

int ThreadBudget::Take(int wanted) {
  std::lock_guard lock(mutex_);
  // The caller's own thread is one of the limit's.
  const int left = std::max(0, limit_ - 1 - taken_);
  // With limit 4 and 2 taken, 1 is left: 5 wanted gives 1, and -1 wanted gives 0.
  const int got = std::clamp(wanted, 0, left);
  taken_ += got;
  return got;
}

void ThreadBudget::Give(int count) {
  std::lock_guard lock(mutex_);
  // Stopping at 0 keeps a surplus Give from raising later grants above limit_ - 1.
  taken_ = std::max(0, taken_ - std::max(0, count));
}

int ThreadBudget::InUse() const {
  std::lock_guard lock(mutex_);
  return 1 + taken_;
}

ScopedThreadLimit::ScopedThreadLimit(int limit) {
  if (limit <= 0) return;
  ThreadBudget& budget = ThreadBudget::Shared();
  earlier_ = budget.Limit();
  budget.SetLimit(limit);
}

ScopedThreadLimit::~ScopedThreadLimit() {
  if (earlier_ > 0) ThreadBudget::Shared().SetLimit(earlier_);
}

}  // namespace vekpage
