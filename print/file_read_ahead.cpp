#include "print/file_read_ahead.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "print/checked_file.h"

namespace vekpage {

namespace {

// The bytes read ahead, then the rest of the file from its open source
// (none once it was read to its end and closed).
class HeadThenRest : public ByteSource {
 public:
  HeadThenRest(std::string head, std::unique_ptr<FileByteSource> rest,
               std::exception_ptr read_error, std::exception_ptr close_error)
      : head_(std::move(head)),
        rest_(std::move(rest)),
        read_error_(std::move(read_error)),
        close_error_(std::move(close_error)) {}

  std::size_t Read(char* buffer, std::size_t n) override {
    if (at_ < head_.size()) {
      const std::size_t count = std::min(n, head_.size() - at_);
      head_.copy(buffer, count, at_);
      at_ += count;
      return count;
    }
    if (read_error_) std::rethrow_exception(std::exchange(read_error_, nullptr));
    return rest_ ? rest_->Read(buffer, n) : 0;
  }

  void Close() override {
    std::unique_ptr<FileByteSource> rest = std::move(rest_);
    if (rest) rest->Close();
    if (close_error_) std::rethrow_exception(std::exchange(close_error_, nullptr));
  }

 private:
  std::string head_;
  std::size_t at_ = 0;
  std::unique_ptr<FileByteSource> rest_;
  std::exception_ptr read_error_;
  std::exception_ptr close_error_;
};

}  // namespace

struct FileReadAhead::Ahead {
  std::string path;
  FileIdentity checked;
  enum class State { kQueued, kOpening, kDone } state = State::kQueued;
  // Once done: the source, or what opening it raised.
  std::unique_ptr<ByteSource> source;
  FileIdentity opened;
  std::exception_ptr error;

  void Open() {
    try {
      std::unique_ptr<FileByteSource> file = OpenCheckedSource(path, checked);
      opened = FileIdentity::Of(file->Status());
      // A short file is read whole, asked for a byte more than its size so
      // that the source knows its end without a read more.
      const std::size_t want = std::min<std::size_t>(
          static_cast<std::size_t>(std::max<off_t>(opened.size, 0)) + 1, kHeadBytes);
      std::string head(want, '\0');
      std::size_t got = 0;
      std::exception_ptr read_error, close_error;
      bool at_end = false;
      try {
        // A short read to the file's size ends it without a read more.
        while (got < want) {
          const std::size_t n = file->Read(head.data() + got, want - got);
          if (n == 0) {
            at_end = true;
            break;
          }
          got += n;
        }
      } catch (...) {
        read_error = std::current_exception();
      }
      head.resize(got);
      if (at_end) {
        try {
          file->Close();
        } catch (...) {
          close_error = std::current_exception();
        }
        file.reset();
      }
      source =
          std::make_unique<HeadThenRest>(std::move(head), std::move(file),
                                         std::move(read_error), std::move(close_error));
    } catch (...) {
      error = std::current_exception();
    }
  }
};

FileReadAhead::FileReadAhead(ThreadBudget& budget) : budget_(budget) {}

FileReadAhead::~FileReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) {
    thread_.join();
    budget_.Give(1);
  }
  for (auto& ahead : queue_) {
    if (!ahead->source) continue;
    try {
      ahead->source->Close();
    } catch (...) {
      // Never read: nothing of it to report.
    }
  }
}

bool FileReadAhead::Start() {
  if (started_) return thread_.joinable();
  started_ = true;
  if (budget_.Take(1) != 1) return false;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    budget_.Give(1);
    return false;
  }
  return true;
}

void FileReadAhead::Offer(const std::string& path, const FileIdentity& identity) {
  // No thread to be had: nothing is queued.
  if (started_ && !thread_.joinable()) return;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kMostFiles) return;
    auto ahead = std::make_unique<Ahead>();
    ahead->path = path;
    ahead->checked = identity;
    queue_.push_back(std::move(ahead));
    ++unopened_;
    ++unannounced_;
    // The thread starts when it is first woken: a run of a few files,
    // which the pass opens itself, starts none.
    wake = (idle_ || !started_) && unannounced_ >= kWakeFiles;
    if (wake) {
      unannounced_ = 0;
      idle_ = false;
    }
  }
  if (wake && !started_) {
    Start();
    return;
  }
  if (wake) work_.notify_one();
}

std::optional<FileReadAhead::Opened> FileReadAhead::Take(const std::string& path,
                                                         const FileIdentity& identity) {
  std::unique_ptr<Ahead> taken;
  {
    std::unique_lock lock(mutex_);
    const auto is_wanted = [&](const std::unique_ptr<Ahead>& ahead) {
      return ahead->path == path && ahead->checked.SameFile(identity);
    };
    // One never offered leaves the others queued for their turn.
    if (std::none_of(queue_.begin(), queue_.end(), is_wanted)) return std::nullopt;
    while (!queue_.empty()) {
      Ahead& front = *queue_.front();
      const bool wanted = is_wanted(queue_.front());
      if (front.state == Ahead::State::kQueued) {
        // Not started on: opened here, or of no more use.
        --unopened_;
        unannounced_ = std::min(unannounced_, unopened_);
        std::unique_ptr<Ahead> unopened = std::move(queue_.front());
        queue_.pop_front();
        if (!wanted) continue;
        lock.unlock();
        unopened->Open();
        taken = std::move(unopened);
        break;
      }
      if (front.state == Ahead::State::kOpening) {
        waiting_ = true;
        done_.wait(lock, [&front] { return front.state == Ahead::State::kDone; });
        waiting_ = false;
      }
      std::unique_ptr<Ahead> done = std::move(queue_.front());
      queue_.pop_front();
      if (wanted) {
        taken = std::move(done);
        break;
      }
      lock.unlock();
      // One the pass has gone past: closed unread.
      if (done->source) {
        try {
          done->source->Close();
        } catch (...) {
        }
      }
      lock.lock();
    }
  }
  if (!taken) return std::nullopt;
  if (taken->error) std::rethrow_exception(taken->error);
  return Opened{std::move(taken->source), taken->opened};
}

void FileReadAhead::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // The oldest file not started on.
    Ahead* next = nullptr;
    for (auto& ahead : queue_) {
      if (ahead->state == Ahead::State::kQueued) {
        next = ahead.get();
        break;
      }
    }
    if (stop_) return;
    if (next == nullptr) {
      idle_ = true;
      work_.wait(lock, [this] { return stop_ || !idle_; });
      continue;
    }
    next->state = Ahead::State::kOpening;
    --unopened_;
    unannounced_ = std::min(unannounced_, unopened_);
    lock.unlock();
    next->Open();
    lock.lock();
    next->state = Ahead::State::kDone;
    if (waiting_) done_.notify_one();
  }
}

}  // namespace vekpage
