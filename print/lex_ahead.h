#ifndef VEKPAGE_PRINT_LEX_AHEAD_H_
#define VEKPAGE_PRINT_LEX_AHEAD_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lexer/lexer.h"
#include "source/file_identity.h"

namespace vekpage {

// Which pages a pass over a file draws (1-based page numbers).
using PagePlan = std::function<bool(int page)>;

// One page of a file as a worker lexed it.
struct LexedPage {
  int page = 0;
  LexerState start;                       // before the page's first line
  LexerState end;                         // after its last line
  bool lexed = false;                     // `lines` holds the tokens
  std::vector<std::uint32_t> sizes;       // of each line read, in bytes
  std::vector<std::vector<Token>> lines;  // when lexed
  std::vector<std::string> text;          // the lines, while they may be lexed again
};

class LexAheadWorkers;

// Lexes a file's pages on worker threads, reading the file itself, a bounded
// number of pages ahead of the one taken last.
//
// With start states (a later pass), a reader thread hands each page of the
// plan to the lexing threads, which lex it from its own start state.
//
// Without them (the first pass over a file), the state at a page's start
// depends on every line before it. The reader hands out runs of
// kChunkPages pages, and each is lexed at once from the state at the start
// of a file, as if nothing were open there: in most code that is what the
// lexer's state is between two pages. Take checks the guess page by page, in
// order: a page whose start state was not the one its predecessor ended in
// (a comment open across the start of a run) is lexed again, on the taking
// thread, from the right state; from the first page that started right the
// rest is right too, since a lexer's tokens follow from its state and text.
//
// The file is opened by its name as it stands (never converted from a
// form), so only a file that reads the same a second time may be given.
// Calls come from one thread, the pass's.
class LexAhead {
 public:
  // Starts a reader and `threads` lexing threads (at least one) on `path`,
  // whose pages hold `lines_per_page` lines, for the pages of `plan`; with
  // `states` (the start state of every page, from an earlier pass) each
  // page is lexed from its own. The lexers are made from `lexer` here, on
  // the caller's thread. The threads are places of the shared
  // ThreadBudget, given back once they are joined. Raises std::system_error
  // when not even the reader and one lexing thread can be started or the
  // budget has no two places for them (fewer lexing threads than asked for
  // only lex more slowly), std::bad_alloc, and what making a lexer
  // raises.
  // `ctrl_z_ends` reads the file as the pass's stream does
  // (SourceLineStream).
  // Only a regular file is read and, with `identity`, only the one the run
  // checked under `path` (OpenCheckedFile).
  LexAhead(std::string path, const Lexer& lexer, int lines_per_page, PagePlan plan,
           std::vector<LexerState> states, int threads, bool ctrl_z_ends = true,
           std::optional<FileIdentity> identity = std::nullopt);
  // Stops the threads and waits for them.
  ~LexAhead();
  LexAhead(const LexAhead&) = delete;
  LexAhead& operator=(const LexAhead&) = delete;

  // Page `page` as lexed, after waiting for it; null when the workers will
  // not give it (not in the plan, past the end, or a read failed). Pages
  // before it are dropped. Pages are taken in order.
  std::shared_ptr<const LexedPage> Take(int page);

 private:
  std::unique_ptr<LexAheadWorkers> workers_;
};

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_LEX_AHEAD_H_
