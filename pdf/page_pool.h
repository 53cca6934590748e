#ifndef VEKPAGE_PDF_PAGE_POOL_H_
#define VEKPAGE_PDF_PAGE_POOL_H_

// Worker threads that build the content of ended pages, first come first
// served, while the pages leave in the order they came. A worker takes a
// batch of pages at once, and a sleeping one is woken once a batch waits,
// so that a page costs no wake-up of its own; a batch is as much work
// (PageJob::Weight) as a few full pages, so many more pages of a few lines.
// A page with nothing drawn on it (an empty back) is no work: it waits in
// line built, no worker sees it. A worker is started only when more work
// waits than the idle ones would take, so that a short document
// does not pay for a thread per core; a page that no worker has started when the
// writer needs it is built on the writer's thread. Every worker takes a
// place of the thread budget first and gives it back once joined, so the
// pool has no more workers than the run's other threads leave room for. A
// worker that cannot be started (no place, no thread) is done without; one
// that runs out of memory hands its page back and ends, so that only a
// writer out of memory too fails the page.
//
// Threads: Add, InFlight, Next and Cancel are called on one thread only
// (the writer's); the workers touch nothing else.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "os/thread_budget.h"
#include "pdf/deflater.h"
#include "pdf/page_job.h"

namespace vekpage {

class PagePool {
 public:
  // At most `threads` workers (at least one), as far as `budget` has places
  // for them.
  explicit PagePool(int threads, ThreadBudget& budget = ThreadBudget::Shared());
  // Drops the pages in flight (Cancel) and ends the workers.
  ~PagePool();
  PagePool(const PagePool&) = delete;
  PagePool& operator=(const PagePool&) = delete;

  // Queues `job` to be built. When no thread can be started the workers
  // there are, or Next, build it.
  void Add(std::unique_ptr<PageJob> job);
  // The pages added and not yet taken by Next.
  std::size_t InFlight() const { return in_flight_.size(); }
  // Whether more is in flight than the workers take in a batch each and one
  // more: the writer then waits for the oldest page (Next) before it adds
  // another, so that the pages in flight, and their memory, stay few.
  bool Backlogged() const;
  // The oldest page in flight once built (with its error if Build raised),
  // else null. With `wait` it waits for that page, or builds it here with
  // `deflater` when no worker has started it; without, a page not yet
  // built gives null. Null when no page is in flight.
  std::unique_ptr<PageJob> Next(bool wait, Deflater& deflater);
  // Drops every page in flight: those no worker has taken at once, the
  // others once their worker is done with them. Never raises.
  void Cancel() noexcept;

 private:
  void Run();
  bool TakeBack(PageJob& job);
  // Waits until `job` is done (true) or waits in the queue again, handed
  // back by a worker that ran out of memory (false).
  bool Wait(PageJob& job);
  bool Done(PageJob& job);

  const std::size_t most_;
  ThreadBudget& budget_;
  struct InFlightPage {
    std::unique_ptr<PageJob> job;
    std::size_t weight;  // its Weight at Add
  };
  std::deque<InFlightPage> in_flight_;  // oldest first
  std::size_t in_flight_weight_ = 0;    // their weight
  std::size_t unannounced_ = 0;         // the weight added since a worker was last woken
  std::size_t idle_ = 0;                // workers waiting for a page
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<PageJob*> queue_;     // pages no worker has started
  std::size_t queued_weight_ = 0;  // their Weight
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_PAGE_POOL_H_
