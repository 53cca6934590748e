#ifndef VEKPAGE_PRINT_LEX_STREAM_H_
#define VEKPAGE_PRINT_LEX_STREAM_H_

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "lexer/lexer.h"
#include "print/lex_ahead.h"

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

// Lexes the lines of a file in order on one thread of its own, a few pages
// ahead of the pass, for lexers that lex a line faster than the pass draws
// it (LexesQuickly): the lexing costs the pass nothing but taking the pages.
// The thread reads the file itself, as the pass's stream does, and lexes
// every line from the start of the file, so the start state of every page is
// the one the pass's own lexer would have; with the start states of an
// earlier pass it lexes only the pages of the plan, each from its own.
//
// One thread serves one file after the other for the whole run: it is
// started by the first Start and ended by the destructor, so a run over
// many small files starts it once. Pages are kept in a ring of reused
// buffers, so memory stays a few pages and nothing is allocated a line once
// the buffers have grown.
//
// Calls come from one thread, the pass's.
class LexStream {
 public:
  LexStream() = default;
  // Stops the thread and waits for it.
  ~LexStream();
  LexStream(const LexStream&) = delete;
  LexStream& operator=(const LexStream&) = delete;

  // Starts lexing `path`, whose pages hold `lines_per_page` (at least 1)
  // lines, with `lexer`, which the stream's thread drives from now until Stop
  // (and which must stay alive till then; the caller does not use it
  // meanwhile). Tokens are kept for the pages of `plan`; with `states` (the
  // start state of every page, from an earlier pass) only those pages are
  // lexed. Stops the file before, if any. The first call takes a place of
  // the shared ThreadBudget and starts the thread; raises std::system_error
  // when the budget has no place or the thread cannot be started (nothing
  // is started then, and a later Start raises the same), and std::bad_alloc.
  // `ctrl_z_ends` reads the file as the pass's stream does
  // (SourceLineStream); the pass reads the file named, never one converted
  // from a form.
  void Start(const std::string& path, Lexer& lexer, int lines_per_page, PagePlan plan,
             std::vector<LexerState> states, bool ctrl_z_ends);
  // Page `page` as lexed, after waiting for it; null when the stream will not
  // give it (past the file's end, or a read failed). Pages are taken in
  // order, 1, 2, ...; the page is valid until the next Take or Stop.
  const StreamedPage* Take(int page);
  // Ends the lexing of the file started, waiting until the thread leaves it.
  void Stop();

 private:
  static constexpr int kSlots = 16;
  struct Job {
    std::string path;
    Lexer* lexer = nullptr;
    int lines_per_page = 1;
    PagePlan plan;
    std::vector<LexerState> states;
    bool ctrl_z_ends = true;
  };

  void Run();
  void LexFile(const Job& job);
  // Waits until page `page`'s slot is free; false when the file is stopped.
  bool WaitForSlot(int page);

  std::mutex mutex_;
  std::condition_variable changed_;
  bool quit_ = false;
  bool failed_ = false;  // no thread to be had
  bool has_job_ = false;
  bool active_ = false;            // a file is started and not stopped
  bool busy_ = false;              // the thread is on a file
  bool stopping_ = false;          // the file is stopped
  bool finished_ = false;          // the file's last page is lexed, or its read failed
  int produced_ = 0;               // pages up to here are in their slots
  int released_ = 0;               // pages up to here are no longer wanted
  bool consumer_waiting_ = false;  // Take waits for a page
  bool producer_waiting_ = false;  // the thread waits for room
  int wake_at_ = 0;                // ... until released_ is here
  Job job_;
  StreamedPage slots_[kSlots];
  int places_ = 0;
  std::thread thread_;  // last: it uses everything above
};

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_LEX_STREAM_H_
