#include "print/lex_stream.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "os/thread_budget.h"
#include "print/checked_file.h"
#include "source/source_line_stream.h"

namespace vekpage {

LexStream::~LexStream() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
  ThreadBudget::Shared().Give(places_);
}

void LexStream::EnsureThread() {
  if (failed_) {
    throw std::system_error(
        std::make_error_code(std::errc::resource_unavailable_try_again),
        "no thread for lexing");
  }
  if (thread_.joinable()) return;
  // Once for the run: a run that finds no thread lexes on the pass's.
  failed_ = true;
  places_ = ThreadBudget::Shared().Take(1);
  if (places_ == 0) {
    throw std::system_error(
        std::make_error_code(std::errc::resource_unavailable_try_again),
        "no thread left in the budget");
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (...) {
    ThreadBudget::Shared().Give(places_);
    places_ = 0;
    throw;
  }
  failed_ = false;
}

void LexStream::FinishLocked() {
  if (!current_) return;
  Job& job = *current_;
  job.cancelled = true;
  // Before the thread starts the file, everything in the ring is of files
  // before it.
  released_ = std::max(released_, job.first >= 0 ? job.first + job.pages - 1 : produced_);
  // The thread is woken only where it waits for this file or for room now
  // made.
  if (producer_waiting_ && (waiting_for_ == current_.get() || released_ >= wake_at_)) {
    changed_.notify_all();
  }
  current_.reset();
}

void LexStream::Start(const std::string& path, Lexer& lexer, int lines_per_page,
                      PagePlan plan, std::vector<LexerState> states, bool ctrl_z_ends,
                      std::optional<FileIdentity> identity) {
  EnsureThread();
  lines_per_page = std::max(1, lines_per_page);
  auto job = std::make_shared<Job>();
  job->path = path;
  job->lexer = &lexer;
  job->lines_per_page = lines_per_page;
  job->plan = std::move(plan);
  job->states = std::move(states);
  job->ctrl_z_ends = ctrl_z_ends;
  job->identity = identity;
  std::lock_guard lock(mutex_);
  FinishLocked();
  for (const std::shared_ptr<Job>& queued : jobs_) {
    if (queued->cancelled) continue;
    // The file queued next, lexed as this pass needs it (every page's tokens
    // are kept, those of the plan among them): the pass takes it as it is.
    if (job->states.empty() && queued->path == path && queued->lexer == &lexer &&
        queued->lines_per_page == lines_per_page && queued->ctrl_z_ends == ctrl_z_ends &&
        (!identity || (queued->identity && queued->identity->SameFile(*identity)))) {
      current_ = queued;
      return;
    }
    break;
  }
  // This file goes first; the files queued are lexed after it, from their
  // start again where the thread had begun them.
  std::vector<std::shared_ptr<Job>> again;
  for (const std::shared_ptr<Job>& queued : jobs_) {
    if (queued->cancelled) continue;
    queued->cancelled = true;
    auto copy = std::make_shared<Job>();
    copy->path = queued->path;
    copy->lexer = queued->lexer;
    copy->lines_per_page = queued->lines_per_page;
    copy->plan = queued->plan;
    copy->states = queued->states;
    copy->ctrl_z_ends = queued->ctrl_z_ends;
    copy->identity = queued->identity;
    again.push_back(std::move(copy));
  }
  jobs_.push_back(job);
  jobs_.insert(jobs_.end(), again.begin(), again.end());
  current_ = std::move(job);
  changed_.notify_all();
}

void LexStream::Queue(const std::string& path, Lexer& lexer, int lines_per_page,
                      bool ctrl_z_ends, std::optional<FileIdentity> identity) {
  EnsureThread();
  auto job = std::make_shared<Job>();
  job->path = path;
  job->lexer = &lexer;
  job->lines_per_page = std::max(1, lines_per_page);
  job->ctrl_z_ends = ctrl_z_ends;
  job->identity = identity;
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  if (idle_) changed_.notify_all();
}

bool LexStream::QueuedNext(const std::string& path, int lines_per_page) const {
  std::lock_guard lock(mutex_);
  for (const std::shared_ptr<Job>& queued : jobs_) {
    if (queued->cancelled || queued == current_) continue;
    return queued->path == path && queued->lines_per_page == std::max(1, lines_per_page);
  }
  return false;
}

const StreamedPage* LexStream::Take(int page) {
  std::unique_lock lock(mutex_);
  if (!current_ || page < 1) return nullptr;
  const Job& job = *current_;
  released_ = std::max(released_, job.first >= 0 ? job.first + page - 2 : produced_);
  // Each side wakes the other only when it waits and can go on: a wake-up
  // costs more than lexing a page.
  if (producer_waiting_ && released_ >= wake_at_) changed_.notify_all();
  const auto ready = [&] { return (job.first >= 0 && job.pages >= page) || job.done; };
  if (!ready()) {
    consumer_waiting_ = true;
    changed_.wait(lock, ready);
    consumer_waiting_ = false;
  }
  if (job.pages < page) return nullptr;
  const StreamedPage& slot = slots_[(job.first + page - 1) % kSlots];
  return slot.page == page ? &slot : nullptr;
}

void LexStream::Finish() {
  std::lock_guard lock(mutex_);
  FinishLocked();
}

void LexStream::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    std::shared_ptr<Job> job;
    idle_ = true;
    changed_.wait(lock, [&] {
      if (quit_) return true;
      // The files done and left by the pass are dropped.
      while (!jobs_.empty() && jobs_.front()->done && jobs_.front()->cancelled) {
        jobs_.pop_front();
      }
      for (const std::shared_ptr<Job>& queued : jobs_) {
        if (!queued->done) {
          job = queued;
          return true;
        }
      }
      return false;
    });
    idle_ = false;
    if (quit_) return;
    job->first = produced_ + 1;
    if (!job->cancelled) {
      lock.unlock();
      try {
        LexFile(*job);
      } catch (...) {
        // A read that fails ends the file as its end does: the pass meets
        // the same failure when it reads. So does memory running out.
      }
      lock.lock();
    }
    job->done = true;
    if (consumer_waiting_) changed_.notify_all();
  }
}

bool LexStream::WaitForSlot(const Job& job, long number) {
  std::unique_lock lock(mutex_);
  if (number - released_ > kSlots && !job.cancelled && !quit_) {
    // Woken once half the ring is free, to fill pages in a run.
    wake_at_ = number - kSlots / 2;
    producer_waiting_ = true;
    waiting_for_ = &job;
    changed_.wait(lock, [&] { return quit_ || job.cancelled || released_ >= wake_at_; });
    producer_waiting_ = false;
    waiting_for_ = nullptr;
  }
  return !quit_ && !job.cancelled;
}

void LexStream::LexFile(Job& job) {
  SourceLineStream stream(job.ctrl_z_ends);
  OpenCheckedFile(stream, job.path, job.identity);
  Lexer& lexer = *job.lexer;
  lexer.Restart();
  const bool known = !job.states.empty();
  std::vector<Token> scratch;
  std::string line;  // its memory serves every line
  bool first_line = true;
  for (int page = 1; !stream.AtEnd(); ++page) {
    const long number = job.first + page - 1;
    if (!WaitForSlot(job, number)) return;
    StreamedPage& slot = slots_[number % kSlots];
    slot.page = page;
    slot.sizes.clear();
    slot.ends.clear();
    slot.tokens.clear();
    const bool drawn = !job.plan || job.plan(page);
    bool lexing = true;
    if (known) {
      lexing = drawn && static_cast<std::size_t>(page) <= job.states.size();
      if (lexing) lexer.RestoreState(job.states[static_cast<std::size_t>(page - 1)]);
    }
    slot.lexed = lexing && drawn;
    slot.start = lexing ? lexer.SaveState() : LexerState();
    for (int row = 0; row < job.lines_per_page && !stream.AtEnd(); ++row) {
      stream.ReadLineInto(line);
      // As the pass prints the first line: without a byte-order mark.
      constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
      if (first_line && line.starts_with(kByteOrderMark)) {
        line.erase(0, kByteOrderMark.size());
      }
      first_line = false;
      slot.sizes.push_back(static_cast<std::uint32_t>(line.size()));
      if (!lexing) continue;
      lexer.LexLine(line, scratch);
      if (slot.lexed) {
        slot.tokens.insert(slot.tokens.end(), scratch.begin(), scratch.end());
        slot.ends.push_back(static_cast<std::uint32_t>(slot.tokens.size()));
      }
    }
    std::lock_guard lock(mutex_);
    produced_ = number;
    job.pages = page;
    if (consumer_waiting_) changed_.notify_all();
  }
  stream.Close();
}

}  // namespace vekpage
