#ifndef VEKPAGE_PRINT_FILE_READ_AHEAD_H_
#define VEKPAGE_PRINT_FILE_READ_AHEAD_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "os/thread_budget.h"
#include "source/byte_source.h"
#include "source/file_identity.h"

namespace vekpage {

// Opens the checked files that a pass reads next on a thread of its own,
// each as OpenCheckedFile opens it (its shared lock, only the regular file
// the run checked), and reads its first bytes (a short file whole, closed
// then), so that the pass's thread does not wait on the file system: a run
// of many small files has the next ones open while it lays out the one
// before. What an open or a read raises is kept and raised where the pass
// would have met it: at Take for the open, at the read past the bytes read
// ahead for a read.
//
// At most kMostFiles files are held ahead, each with at most kHeadBytes read.
// The thread is woken once kWakeFiles wait to be opened, so that a file costs
// no wake-up of its own; a file it has not started on when the pass wants it
// is opened by the pass itself. The thread is a place of `budget`, taken when
// it is first to be woken (a run of a few files starts none) and given back
// once joined; with no place to be had, nothing is opened ahead (Take gives
// nothing).
//
// Calls come from one thread, the pass's.
class FileReadAhead {
 public:
  static constexpr std::size_t kMostFiles = 32;
  static constexpr std::size_t kWakeFiles = 16;
  static constexpr std::size_t kHeadBytes = 64 * 1024;

  explicit FileReadAhead(ThreadBudget& budget = ThreadBudget::Shared());
  // Stops the thread and closes the files it holds, silently.
  ~FileReadAhead();
  FileReadAhead(const FileReadAhead&) = delete;
  FileReadAhead& operator=(const FileReadAhead&) = delete;

  // Queues `path`, which the run checked as `identity`, to be opened ahead;
  // nothing when kMostFiles are queued already.
  void Offer(const std::string& path, const FileIdentity& identity);

  struct Opened {
    std::unique_ptr<ByteSource> source;
    FileIdentity identity;  // what was opened
  };
  // `path` as opened ahead for `identity` (the files queued before it are
  // dropped): waits while the thread opens it, opens it here when the
  // thread has not started on it, and raises what opening it raised.
  // Nothing when it was not queued (the others stay queued): the caller
  // opens it itself.
  std::optional<Opened> Take(const std::string& path, const FileIdentity& identity);

 private:
  struct Ahead;
  void Run();
  // Starts the thread when it can (false when it cannot); tried once.
  bool Start();

  ThreadBudget& budget_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<std::unique_ptr<Ahead>> queue_;  // oldest first
  std::size_t unopened_ = 0;                  // of queue_, not started on
  std::size_t unannounced_ = 0;               // queued since the thread was last woken
  bool idle_ = false;                         // the thread waits for work
  bool waiting_ = false;                      // the pass waits for the thread
  bool stop_ = false;
  bool started_ = false;  // the thread was tried for
  std::thread thread_;
};

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_FILE_READ_AHEAD_H_
