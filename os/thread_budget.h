#ifndef VEKPAGE_OS_THREAD_BUDGET_H_
#define VEKPAGE_OS_THREAD_BUDGET_H_

#include <mutex>

namespace vekpage {

// The threads a run may have at once, its own thread included: one budget
// that every part starting threads draws on (the PDF writer's workers, the
// lexers ahead, a tool run beside the pages), so that `--jobs N` means N
// threads in all, whoever starts them. A part takes places before it starts
// its threads and gives them back once it has joined them; one that gets
// fewer places than it asked for starts fewer threads, and one that gets
// none does its work on the caller's thread.
//
// Thread-safe.
class ThreadBudget {
 public:
  // At most `limit` threads (at least 1, the caller's).
  explicit ThreadBudget(int limit);
  ThreadBudget(const ThreadBudget&) = delete;
  ThreadBudget& operator=(const ThreadBudget&) = delete;

  // The process's budget: UsableCores() threads until SetLimit says
  // otherwise.
  static ThreadBudget& Shared();

  // Sets the limit (at least 1). Places already taken stay taken; no more
  // are given until fewer than the new limit are in use.
  void SetLimit(int limit);
  int Limit() const;
  // Takes up to `wanted` places for new threads and returns how many it
  // took (0 when the budget is spent).
  int Take(int wanted);
  // Gives back `count` places taken before, once their threads have ended.
  void Give(int count);
  // Threads there may be now: the caller's and the places taken.
  int InUse() const;

 private:
  mutable std::mutex mutex_;
  int limit_;
  int taken_ = 0;  // places for threads beside the caller's
};

// Sets the shared budget's limit for as long as it lives (nothing when
// `limit` is 0 or less), then puts the earlier limit back.
class ScopedThreadLimit {
 public:
  explicit ScopedThreadLimit(int limit);
  ~ScopedThreadLimit();
  ScopedThreadLimit(const ScopedThreadLimit&) = delete;
  ScopedThreadLimit& operator=(const ScopedThreadLimit&) = delete;

 private:
  int earlier_ = 0;  // 0: nothing set
};

}  // namespace vekpage

#endif  // VEKPAGE_OS_THREAD_BUDGET_H_
