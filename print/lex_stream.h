#ifndef VEKPAGE_PRINT_LEX_STREAM_H_
#define VEKPAGE_PRINT_LEX_STREAM_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "lexer/lexer.h"
#include "print/lex_ahead.h"
#include "source/file_identity.h"

namespace vekpage {

// One page of a file as the stream lexed it.
struct StreamedPage {
  int page = 0;
  LexerState start;                  // before the page's first line
  bool lexed = false;                // `tokens` holds the page's runs
  std::vector<std::uint32_t> sizes;  // of each line read, in bytes
  std::vector<std::uint32_t> ends;   // when lexed: line i's runs end at ends[i]
  std::vector<Token> tokens;         // when lexed: the runs of every line in turn

  // The runs of line `line` (0-based) of a lexed page.
  std::span<const Token> Line(std::size_t line) const {
    const std::uint32_t begin = line == 0 ? 0 : ends[line - 1];
    return {tokens.data() + begin, ends[line] - begin};
  }
};

// Lexes the lines of files in order on one thread of its own, a few pages
// ahead of the pass, for lexers that lex a line faster than the pass draws
// it (LexesQuickly): the lexing costs the pass nothing but taking the pages.
// The thread reads each file itself, as the pass's stream does, and lexes
// every line from the start of the file, so the start state of every page is
// the one the pass's own lexer would have; with the start states of an
// earlier pass it lexes only the pages of the plan, each from its own.
//
// One thread serves one file after the other for the whole run: it is
// started by the first Start or Queue and ended by the destructor. A file
// queued (the one the run prints next) is lexed as soon as the one before it
// is, so that a tree of small files never waits for its first page. Pages
// are kept in one ring of reused buffers, so memory stays a few pages and
// nothing is allocated a line once the buffers have grown.
//
// Calls come from one thread, the pass's.
class LexStream {
 public:
  LexStream() = default;
  // Stops the thread and waits for it.
  ~LexStream();
  LexStream(const LexStream&) = delete;
  LexStream& operator=(const LexStream&) = delete;

  // The pass begins on `path`, whose pages hold `lines_per_page` (at least
  // 1) lines, to be lexed with `lexer`, which the stream's thread drives
  // until the stream is done with the file (Finish, a later Start, or the
  // destructor; it must stay alive till then, unused by the caller). Tokens
  // are kept for the pages of `plan`; with `states` (the start state of every
  // page, from an earlier pass) only those pages are lexed. When the file
  // queued next is this one, lexed the same way, it goes on from there; else
  // this file is lexed first, and the files queued after it. The first call
  // of Start or Queue takes a place of the shared ThreadBudget and starts the
  // thread; raises std::system_error when the budget has no place or the
  // thread cannot be started (nothing is started then, and every later call
  // raises the same), and std::bad_alloc. `ctrl_z_ends` reads the file as the pass's stream
  // does (SourceLineStream); the file named is read, never one converted
  // from a form, and only if it is a regular file and, with `identity`, the
  // one the run checked under that name (OpenCheckedFile).
  void Start(const std::string& path, Lexer& lexer, int lines_per_page, PagePlan plan,
             std::vector<LexerState> states, bool ctrl_z_ends,
             std::optional<FileIdentity> identity = std::nullopt);
  // A file that a later Start will likely ask for, from its start with no
  // states, keeping the tokens of every page: lexed once the files before it
  // are. Raises as Start does.
  void Queue(const std::string& path, Lexer& lexer, int lines_per_page, bool ctrl_z_ends,
             std::optional<FileIdentity> identity = std::nullopt);
  // True when the file queued next is `path` with pages of `lines_per_page`.
  bool QueuedNext(const std::string& path, int lines_per_page) const;
  // Page `page` of the file started, after waiting for it; null when the
  // stream will not give it (past the file's end, or a read failed). Pages
  // are taken in order, 1, 2, ...; the page is valid until the next Take,
  // Finish or Start.
  const StreamedPage* Take(int page);
  // The pass is done with the file started: the thread lexes no more of it
  // and goes on to the files queued.
  void Finish();

 private:
  static constexpr int kSlots = 16;
  struct Job {
    std::string path;
    Lexer* lexer = nullptr;
    int lines_per_page = 1;
    PagePlan plan;  // null: every page
    std::vector<LexerState> states;
    bool ctrl_z_ends = true;
    std::optional<FileIdentity> identity;
    // As the thread and the pass see it, under mutex_.
    bool cancelled = false;  // no more of it is wanted
    bool done = false;       // the thread is past it
    long first = -1;         // the number in the ring of its first page
    int pages = 0;           // pages in the ring so far
  };

  void EnsureThread();
  void Add(std::shared_ptr<Job> job);
  // Cancels the file started and releases its pages (with the lock held).
  void FinishLocked();
  void Run();
  void LexFile(Job& job);
  // Waits until the page numbered `number` in the ring has a free slot;
  // false when its file is no longer wanted.
  bool WaitForSlot(const Job& job, long number);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool quit_ = false;
  bool failed_ = false;  // no thread to be had
  // The files to lex in order; the front ones may be done. current_ is the
  // pass's, if any.
  std::deque<std::shared_ptr<Job>> jobs_;
  std::shared_ptr<Job> current_;
  long produced_ = -1;             // the page numbered here in the ring is the last lexed
  long released_ = -1;             // pages numbered up to here are no longer wanted
  bool consumer_waiting_ = false;  // Take waits for a page
  bool producer_waiting_ = false;  // the thread waits for room
  long wake_at_ = 0;               // ... until released_ is here
  const Job* waiting_for_ = nullptr;  // ... for a page of this file
  bool idle_ = false;                 // the thread waits for a file
  StreamedPage slots_[kSlots];
  int places_ = 0;
  std::thread thread_;  // last: it uses everything above
};

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_LEX_STREAM_H_
