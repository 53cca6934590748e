#include "print/lex_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "os/thread_budget.h"
#include "print/checked_file.h"
#include "source/source_line_stream.h"

namespace vekpage {

// Pages handed to a lexing thread together, lexed in order from `start`.
struct PageChunk {
  LexerState start;
  std::vector<std::shared_ptr<LexedPage>> pages;
};

class LexAheadWorkers {
 public:
  LexAheadWorkers(std::string path, const Lexer& lexer, int lines_per_page, PagePlan plan,
                  std::vector<LexerState> states, int threads, bool ctrl_z_ends,
                  std::optional<FileIdentity> identity)
      : path_(std::move(path)),
        identity_(identity),
        ctrl_z_ends_(ctrl_z_ends),
        lines_per_page_(lines_per_page),
        plan_(std::move(plan)),
        states_(std::move(states)),
        known_(!states_.empty()) {
    // The reader and the lexing threads are places of the run's thread
    // budget: with fewer than two (a reader and one lexer) nothing is lexed
    // ahead, as when no thread can be started.
    places_ = ThreadBudget::Shared().Take(std::max(1, threads) + 1);
    if (places_ < 2) {
      ThreadBudget::Shared().Give(places_);
      places_ = 0;
      throw std::system_error(
          std::make_error_code(std::errc::resource_unavailable_try_again),
          "no thread left in the budget");
    }
    const int lexing = places_ - 1;
    capacity_ = static_cast<std::size_t>(known_ ? 4 * lexing : 2 * lexing * kChunkPages);
    // Lexers are made here, on the caller's thread: making one may load a
    // language's definition, which the library does not guard.
    try {
      for (int i = 0; i < lexing; ++i) lexers_.push_back(lexer.NewLexer());
      checker_ = lexer.NewLexer();
    } catch (...) {
      ThreadBudget::Shared().Give(places_);
      throw;
    }
    fresh_ = checker_->SaveState();
    actual_ = fresh_;
    // The reader and at least one lexing thread, or nothing: the caller
    // then lexes on its own thread. Fewer lexing threads than asked for
    // only lex more slowly.
    try {
      threads_.emplace_back([this] { Read(); });
      for (int i = 0; i < lexing; ++i) {
        threads_.emplace_back(
            [this, i] { LexChunks(*lexers_[static_cast<std::size_t>(i)]); });
      }
    } catch (const std::system_error&) {
      if (threads_.size() < 2) {
        Stop();
        throw;
      }
      ThreadBudget::Shared().Give(places_ - static_cast<int>(threads_.size()));
      places_ = static_cast<int>(threads_.size());
    } catch (...) {
      Stop();
      throw;
    }
  }

  ~LexAheadWorkers() { Stop(); }

  LexAheadWorkers(const LexAheadWorkers&) = delete;
  LexAheadWorkers& operator=(const LexAheadWorkers&) = delete;

  // Page `page` as lexed, after waiting for it; null when the workers will
  // not give it (not in the plan, past the end, or a read failed). Pages
  // before it are dropped. Pages are taken in order.
  std::shared_ptr<const LexedPage> Take(int page) {
    std::unique_lock lock(mutex_);
    while (!known_ && checked_ < page) {
      const int next = checked_ + 1;
      WaitFor(lock, next);
      const auto it = done_.find(next);
      if (it == done_.end()) break;
      const std::shared_ptr<LexedPage> lexed = it->second;
      lock.unlock();
      if (!lexed->start.SameAs(actual_)) LexPage(*checker_, actual_, *lexed);
      actual_ = lexed->end;
      lexed->text.clear();
      lexed->text.shrink_to_fit();
      lock.lock();
      checked_ = next;
    }
    if (known_) WaitFor(lock, page);
    std::shared_ptr<const LexedPage> found;
    if (known_ || checked_ >= page) {
      const auto it = done_.find(page);
      if (it != done_.end()) found = it->second;
    }
    done_.erase(done_.begin(), done_.upper_bound(page));
    taken_page_ = page;
    lock.unlock();
    changed_.notify_all();
    return found;
  }

 private:
  static constexpr int kChunkPages = 4;

  // Ends the threads started.
  void Stop() noexcept {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    ThreadBudget::Shared().Give(places_);
    places_ = 0;
  }

  // Waits until page `page` is lexed or will never be.
  void WaitFor(std::unique_lock<std::mutex>& lock, int page) {
    changed_.wait(lock, [&] {
      return done_.count(page) != 0 ||
             (pending_.count(page) == 0 && (read_page_ >= page || reader_done_));
    });
  }

  // Lexes the page's text from `start`, replacing what it held.
  static void LexPage(Lexer& lexer, const LexerState& start, LexedPage& page) {
    lexer.RestoreState(start);
    page.start = start;
    page.lines.clear();
    if (page.lexed) page.lines.resize(page.text.size());
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < page.text.size(); ++i) {
      lexer.LexLine(page.text[i], page.lexed ? page.lines[i] : tokens);
    }
    page.end = lexer.SaveState();
  }

  // A failure ends the reading as the file's end does; the pass itself
  // meets the same failure when it reads.
  void Read() {
    try {
      ReadPages();
    } catch (...) {
    }
    {
      std::lock_guard lock(mutex_);
      reader_done_ = true;
    }
    changed_.notify_all();
  }

  // Hands `chunk` to the lexing threads once there is room; false when
  // stopping.
  bool Hand(PageChunk chunk) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock,
                  [&] { return stop_ || pending_.size() + done_.size() < capacity_; });
    if (stop_) return false;
    // All or nothing: a page left in pending_ with no task to lex it would
    // be waited for forever when memory runs out here.
    const int last = chunk.pages.back()->page;
    tasks_.push_back(std::move(chunk));
    try {
      for (const auto& page : tasks_.back().pages) pending_.insert(page->page);
    } catch (...) {
      for (const auto& page : tasks_.back().pages) pending_.erase(page->page);
      tasks_.pop_back();
      throw;
    }
    read_page_ = last;
    lock.unlock();
    changed_.notify_all();
    return true;
  }

  void ReadPages() {
    SourceLineStream stream(ctrl_z_ends_);
    OpenCheckedFile(stream, path_, identity_);
    PageChunk chunk;
    for (int page = 1; !stream.AtEnd(); ++page) {
      const bool wanted =
          !known_ || (plan_(page) && static_cast<std::size_t>(page) <= states_.size());
      auto lexed = std::make_shared<LexedPage>();
      lexed->page = page;
      lexed->lexed = !known_ ? plan_(page) : true;
      for (int row = 0; row < lines_per_page_ && !stream.AtEnd(); ++row) {
        std::string line = stream.ReadLine();
        if (!wanted) continue;
        lexed->sizes.push_back(static_cast<std::uint32_t>(line.size()));
        lexed->text.push_back(std::move(line));
      }
      if (known_) {
        if (wanted) {
          chunk.start = states_[static_cast<std::size_t>(page - 1)];
          chunk.pages.push_back(std::move(lexed));
          if (!Hand(std::move(chunk))) return;
          chunk = PageChunk{};
        } else {
          std::lock_guard lock(mutex_);
          read_page_ = page;
        }
        changed_.notify_all();
        continue;
      }
      if (chunk.pages.empty()) chunk.start = fresh_;
      chunk.pages.push_back(std::move(lexed));
      if (chunk.pages.size() == kChunkPages) {
        if (!Hand(std::move(chunk))) return;
        chunk = PageChunk{};
      }
    }
    if (!chunk.pages.empty() && !Hand(std::move(chunk))) return;
    stream.Close();
  }

  void LexChunks(Lexer& lexer) {
    for (;;) {
      PageChunk chunk;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || !tasks_.empty() || reader_done_; });
        if (stop_ || tasks_.empty()) return;
        chunk = std::move(tasks_.front());
        tasks_.pop_front();
      }
      try {
        LexerState start = chunk.start;
        for (const auto& page : chunk.pages) {
          try {
            LexPage(lexer, start, *page);
          } catch (...) {
            // Out of memory: the page is drawn plain.
            page->lexed = false;
            page->lines.clear();
          }
          start = page->end;
          if (known_) {
            page->text.clear();
            page->text.shrink_to_fit();
          }
        }
      } catch (...) {
        // No memory for a state: the chunk's pages are drawn plain.
        for (const auto& page : chunk.pages) {
          page->lexed = false;
          page->lines.clear();
        }
      }
      {
        std::lock_guard lock(mutex_);
        for (auto& page : chunk.pages) {
          pending_.erase(page->page);
          try {
            if (page->page > taken_page_) done_.emplace(page->page, std::move(page));
          } catch (const std::bad_alloc&) {
            // The page is lost as if its worker had stopped short: Take
            // gives none, and the pass goes on without colours.
          }
        }
      }
      changed_.notify_all();
    }
  }

  const std::string path_;
  const std::optional<FileIdentity> identity_;
  const bool ctrl_z_ends_;
  const int lines_per_page_;
  const PagePlan plan_;
  const std::vector<LexerState> states_;
  const bool known_;
  std::size_t capacity_ = 8;
  int places_ = 0;  // of the thread budget, for the threads below
  std::vector<std::unique_ptr<Lexer>> lexers_;
  std::unique_ptr<Lexer> checker_;  // Take's, for pages lexed from a wrong guess
  LexerState fresh_;                // the state at the start of a file
  LexerState actual_;               // after the last page checked
  int checked_ = 0;                 // pages up to here are checked

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stop_ = false;
  bool reader_done_ = false;
  int read_page_ = 0;   // every page up to here is read (and handed on, if wanted)
  int taken_page_ = 0;  // pages up to here are no longer wanted
  std::deque<PageChunk> tasks_;
  std::set<int> pending_;  // handed to the lexing threads, not yet done
  std::map<int, std::shared_ptr<LexedPage>> done_;
  std::vector<std::thread> threads_;  // last: they use everything above
};

LexAhead::LexAhead(std::string path, const Lexer& lexer, int lines_per_page,
                   PagePlan plan, std::vector<LexerState> states, int threads,
                   bool ctrl_z_ends, std::optional<FileIdentity> identity)
    : workers_(std::make_unique<LexAheadWorkers>(std::move(path), lexer, lines_per_page,
                                                 std::move(plan), std::move(states),
                                                 threads, ctrl_z_ends, identity)) {}

LexAhead::~LexAhead() = default;

std::shared_ptr<const LexedPage> LexAhead::Take(int page) { return workers_->Take(page); }

}  // namespace vekpage
