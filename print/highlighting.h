#ifndef VEKPAGE_PRINT_HIGHLIGHTING_H_
#define VEKPAGE_PRINT_HIGHLIGHTING_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/printer_device.h"
#include "lexer/languages.h"
#include "print/lex_ahead.h"
#include "print/lex_stream.h"
#include "print/run_options.h"
#include "source/file_identity.h"

namespace vekpage {

// The style of a kind of token. Monochrome: keywords, types and preprocessor
// lines bold, comments italic, the rest regular, all black. With `color`:
// the same faces, keywords and types dark blue, comments dark green, strings
// dark red, preprocessor lines dark magenta. The lines of a diff:
// monochrome, added lines bold, removed lines italic, hunk headers grey
// (kHunkHeaderColor) and file headers bold; with `color` the added lines dark
// green and the removed ones dark red, the headers as in monochrome.
TextStyle StyleOfToken(TokenKind kind, bool color);

// The grey of a diff's hunk headers, in both styles.
inline constexpr std::uint32_t kHunkHeaderColor = 0x808080;

// True when a line that begins with a run of `kind` carries a change bar in
// the gap left of its column: a removed line of a diff.
bool BarsLine(TokenKind kind);

// Makes the lexer of a language: MakeLexer, or a fake in tests.
using LexerMaker = std::function<std::unique_ptr<Lexer>(const std::string& language)>;

// The lexing of a print run's files for their pages. It picks each file's
// language (RunOptions::highlight and language; with HighlightMode::kOff a
// diff, by IsDiffName or by LooksLikeDiff of its first line, is still styled
// as one, and every other file is plain), lexes the lines that the
// file pass reads, and keeps the lexer's state at the start of every page of
// a file, so that a later pass over the file lexes only the pages it draws,
// each from its own start state.
//
// Where it can, it lexes ahead of the pass on other threads that read the
// file a second time (only a regular file that is no form file, and only for
// a language that LexesInParallel). A lexer that LexesQuickly (our own)
// lexes every line in order on one thread of the run's (LexStream), a few
// pages ahead of the pass, which only takes the tokens. Any other is driven
// on workers (LexAhead): a later pass lexes its pages side by side from
// their kept states; a first pass lexes runs of pages side by side from a
// guessed start state, and checks the guesses in order, lexing a page again
// where a guess was wrong. Memory stays bounded (a few pages a thread ahead
// of the pass). The tokens are the same as on one thread, always.
//
// Calls come from the file pass's thread in the order it reads: BeginFile,
// then for every page BeginPage and one Line per line read, then EndFile.
// A file is known by its name for the whole run: a later pass reads it as
// the first pass did. Nothing here raises but what the lexer maker raises
// (ELexer, from BeginFile or Line) and std::bad_alloc; a file that changes
// between passes or a read that fails on a worker only costs colours.
class Highlighting {
 public:
  // `threads` for lexing ahead (a reader and `threads` - 1 lexing threads):
  // 0 for RunOptions::jobs, at most the cores the process may use and at
  // most 8 (jobs 0: that many); 1 lexes every line on the caller's thread,
  // starting no thread.
  explicit Highlighting(const RunOptions& options, LexerMaker make_lexer = MakeLexer,
                        int threads = 0);
  ~Highlighting();
  Highlighting(const Highlighting&) = delete;
  Highlighting& operator=(const Highlighting&) = delete;

  // A pass over `file_name` begins; its pages hold `lines_per_page` lines
  // (at least 1) and `plan` tells which pages the pass means to draw (a hint
  // for lexing ahead; BeginPage decides). `form_file` when the pass reads the
  // file converted from a form or from a copy (nothing is read by the name
  // then); `identity`, the file the run checked under `file_name`: a thread
  // that lexes beside the pass reads no other.
  void BeginFile(const std::string& file_name, int lines_per_page, bool form_file,
                 PagePlan plan, std::optional<FileIdentity> identity = std::nullopt);
  // A hint: a later pass of the run will likely be over `file_name`, with
  // pages of `lines_per_page` lines, after the files hinted before it; where
  // it pays (a regular file of a language of ours, the run not on one
  // thread), a thread lexes it ahead, in turn. Raises nothing but
  // std::bad_alloc.
  void ExpectFile(const std::string& file_name, bool form_file, int lines_per_page,
                  std::optional<FileIdentity> identity = std::nullopt);
  // Page `page` (1, 2, ... in order) begins; `drawn` when its lines are drawn.
  void BeginPage(int page, bool drawn);
  // The runs of the next line read. Empty for a plain file and on a page that
  // is not drawn. Valid until the next call.
  std::span<const Token> Line(std::string_view line);
  // The pass over the file ends; `at_end` when it read the file to its end.
  // `read_again` when a later pass of the run reads the file again: its
  // page states are kept for that pass. Without, nothing of the file is
  // kept, so that a run over many files holds no more than one file's
  // states (a later pass would lex the file from its start again); nor is
  // anything kept of a plain file, which a later pass decides again.
  void EndFile(bool at_end, bool read_again = true);
  // The files whose language and page states are kept for a later pass.
  std::size_t FilesKept() const { return files_.size(); }

  // The style for `kind` in this run's style.
  TextStyle StyleOf(TokenKind kind) const { return StyleOfToken(kind, color_); }

 private:
  struct FileRecord {
    bool decided = false;
    std::string language;  // empty: plain
    int lines_per_page = 0;
    std::vector<LexerState> page_states;  // before page n at [n - 1]
    bool complete = false;                // a state for every page
  };
  Lexer* LexerFor(const std::string& language);
  void Decide(FileRecord& record, const std::string& file_name,
              std::string_view first_line);
  void NoteState(int page, const LexerState& state);
  void StopAhead();

  HighlightMode mode_;
  std::string language_;
  bool color_;
  bool ctrl_z_ends_;
  LexerMaker make_lexer_;
  int threads_;
  std::map<std::string, std::unique_ptr<Lexer>> lexers_;
  // The lexers that stream_'s thread drives, a language each.
  std::map<std::string, std::unique_ptr<Lexer>> stream_lexers_;
  std::map<std::string, FileRecord> files_;
  LexStream stream_;  // after the lexers it drives: it ends first

  // The pass under way.
  std::string file_name_;
  FileRecord* record_ = nullptr;
  Lexer* lexer_ = nullptr;  // null: plain
  bool states_known_ = false;
  bool states_ok_ = true;  // a start state for every page of this pass so far
  bool lexing_ = false;    // lexing each line on this thread
  bool drawn_ = false;
  int page_ = 0;
  std::unique_ptr<LexAhead> ahead_;
  std::shared_ptr<const LexedPage> served_;  // the page's lines from ahead_
  bool streaming_ = false;                   // stream_ lexes this pass's file
  const StreamedPage* streamed_ = nullptr;   // the page's lines from stream_
  std::size_t served_line_ = 0;
  std::vector<Token> tokens_;
  const std::vector<Token> none_;
};

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_HIGHLIGHTING_H_
