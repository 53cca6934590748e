#include "print/lex_stream.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <utility>

#include "forms/source_file.h"
#include "os/thread_budget.h"
#include "source/source_line_stream.h"

namespace vekpage {

LexStream::~LexStream() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  ThreadBudget::Shared().Give(places_);
}

void LexStream::Start(const std::string& path, Lexer& lexer, int lines_per_page,
                      PagePlan plan, std::vector<LexerState> states, bool ctrl_z_ends) {
  Stop();
  if (failed_) {
    throw std::system_error(
        std::make_error_code(std::errc::resource_unavailable_try_again),
        "no thread for lexing");
  }
  Job job{
      path,       &lexer, std::max(1, lines_per_page), std::move(plan), std::move(states),
      ctrl_z_ends};
  if (!thread_.joinable()) {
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
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    has_job_ = true;
    active_ = true;
    busy_ = true;
    stopping_ = false;
    finished_ = false;
    produced_ = 0;
    released_ = 0;
  }
  changed_.notify_all();
}

const StreamedPage* LexStream::Take(int page) {
  std::unique_lock lock(mutex_);
  if (!active_) return nullptr;
  released_ = page - 1;
  // Each side wakes the other only when it waits and can go on: a wake-up
  // costs more than lexing a page.
  if (producer_waiting_ && released_ >= wake_at_) changed_.notify_all();
  if (produced_ < page && !finished_) {
    consumer_waiting_ = true;
    changed_.wait(lock, [&] { return produced_ >= page || finished_; });
    consumer_waiting_ = false;
  }
  if (produced_ < page) return nullptr;
  const StreamedPage& slot = slots_[page % kSlots];
  return slot.page == page ? &slot : nullptr;
}

void LexStream::Stop() {
  std::unique_lock lock(mutex_);
  active_ = false;
  if (!busy_) return;
  stopping_ = true;
  changed_.notify_all();
  changed_.wait(lock, [&] { return !busy_; });
}

void LexStream::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return quit_ || has_job_; });
    if (quit_) return;
    has_job_ = false;
    const Job job = std::move(job_);
    lock.unlock();
    try {
      LexFile(job);
    } catch (...) {
      // A read that fails ends the stream as the file's end does: the pass
      // meets the same failure when it reads. So does memory running out.
    }
    lock.lock();
    finished_ = true;
    busy_ = false;
    changed_.notify_all();
  }
}

bool LexStream::WaitForSlot(int page) {
  std::unique_lock lock(mutex_);
  if (page - released_ > kSlots) {
    // Woken once half the ring is free, to fill pages in a run.
    wake_at_ = page - kSlots / 2;
    producer_waiting_ = true;
    changed_.wait(lock, [&] { return stopping_ || released_ >= wake_at_; });
    producer_waiting_ = false;
  }
  return !stopping_;
}

void LexStream::LexFile(const Job& job) {
  SourceLineStream stream(job.ctrl_z_ends);
  OpenSourceFile(stream, job.path, false);
  Lexer& lexer = *job.lexer;
  lexer.Restart();
  const bool known = !job.states.empty();
  std::vector<Token> scratch;
  bool first_line = true;
  for (int page = 1; !stream.AtEnd(); ++page) {
    if (!WaitForSlot(page)) return;
    StreamedPage& slot = slots_[page % kSlots];
    slot.page = page;
    slot.sizes.clear();
    slot.ends.clear();
    slot.tokens.clear();
    const bool drawn = job.plan(page);
    bool lexing = true;
    if (known) {
      lexing = drawn && static_cast<std::size_t>(page) <= job.states.size();
      if (lexing) lexer.RestoreState(job.states[static_cast<std::size_t>(page - 1)]);
    }
    slot.lexed = lexing && drawn;
    slot.start = lexing ? lexer.SaveState() : LexerState();
    for (int row = 0; row < job.lines_per_page && !stream.AtEnd(); ++row) {
      std::string line = stream.ReadLine();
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
    produced_ = page;
    if (consumer_waiting_) changed_.notify_all();
  }
  stream.Close();
}

}  // namespace vekpage
