#include "print/highlighting.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>

#include "forms/source_file.h"
#include "lexer/diff_lexer.h"
#include "os/cores.h"
#include "source/source_line_stream.h"

namespace vekpage {

TextStyle StyleOfToken(TokenKind kind, bool color) {
  switch (kind) {
    case TokenKind::kKeyword:
    case TokenKind::kType:
      return {FontFace::kBold, color ? 0x1A237Eu : 0u};
    case TokenKind::kComment:
      return {FontFace::kItalic, color ? 0x1B5E20u : 0u};
    case TokenKind::kString:
      return {FontFace::kRegular, color ? 0x8B1A1Au : 0u};
    case TokenKind::kPreprocessor:
      return {FontFace::kBold, color ? 0x6A1B6Au : 0u};
    case TokenKind::kInserted:
      return {FontFace::kBold, color ? 0x1B5E20u : 0u};
    case TokenKind::kDeleted:
      return {FontFace::kItalic, color ? 0x8B1A1Au : 0u};
    case TokenKind::kHunkHeader:
      return {FontFace::kRegular, kHunkHeaderColor};
    case TokenKind::kFileHeader:
      return {FontFace::kBold, 0u};
    case TokenKind::kNumber:
    case TokenKind::kPlain:
      break;
  }
  return {};
}

bool BarsLine(TokenKind kind) { return kind == TokenKind::kDeleted; }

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

// Pages handed to a lexing thread together, lexed in order from `start`.
struct PageChunk {
  LexerState start;
  std::vector<std::shared_ptr<LexedPage>> pages;
};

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
class LexAhead {
 public:
  LexAhead(std::string path, const Lexer& lexer, int lines_per_page, PagePlan plan,
           std::vector<LexerState> states, int threads)
      : path_(std::move(path)),
        lines_per_page_(lines_per_page),
        plan_(std::move(plan)),
        states_(std::move(states)),
        known_(!states_.empty()) {
    const int lexing = std::max(1, threads);
    capacity_ = static_cast<std::size_t>(known_ ? 4 * lexing : 2 * lexing * kChunkPages);
    // Lexers are made here, on the caller's thread: making one may load a
    // language's definition, which the library does not guard.
    for (int i = 0; i < lexing; ++i) lexers_.push_back(lexer.NewLexer());
    checker_ = lexer.NewLexer();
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
    } catch (...) {
      Stop();
      throw;
    }
  }

  ~LexAhead() { Stop(); }

  LexAhead(const LexAhead&) = delete;
  LexAhead& operator=(const LexAhead&) = delete;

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
    SourceLineStream stream;
    OpenSourceFile(stream, path_, false);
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
  const int lines_per_page_;
  const PagePlan plan_;
  const std::vector<LexerState> states_;
  const bool known_;
  std::size_t capacity_ = 8;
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

namespace {

// A file that a worker may open and read a second time as the pass reads it:
// a regular file that is no form file (a form file is converted to a scratch
// file, of which there is one).
bool ReadableTwice(const std::string& file_name, bool form_file) {
  struct stat info {};
  return !form_file && ::stat(file_name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int DefaultThreads() { return std::clamp(UsableCores(), 1, 8); }

}  // namespace

Highlighting::Highlighting(const RunOptions& options, LexerMaker make_lexer, int threads)
    : mode_(options.highlight),
      language_(options.language),
      color_(options.color),
      make_lexer_(std::move(make_lexer)),
      threads_(threads > 0 ? threads : DefaultThreads()) {}

Highlighting::~Highlighting() = default;

Lexer* Highlighting::LexerFor(const std::string& language) {
  if (language.empty()) return nullptr;
  std::unique_ptr<Lexer>& lexer = lexers_[language];
  if (!lexer) lexer = make_lexer_(language);
  return lexer.get();
}

void Highlighting::Decide(FileRecord& record, const std::string& file_name,
                          std::string_view first_line) {
  switch (mode_) {
    case HighlightMode::kOff:
      // Not even the names of the languages are looked up: a plain run never
      // loads the highlighting module.
      record.language =
          IsDiffName(file_name) || LooksLikeDiff(first_line) ? "diff" : std::string();
      break;
    case HighlightMode::kAuto:
      record.language = LanguageForFile(file_name, first_line);
      break;
    case HighlightMode::kLanguage:
      record.language = language_;
      break;
  }
  record.decided = true;
}

void Highlighting::StopAhead() {
  served_.reset();
  ahead_.reset();
}

void Highlighting::NoteState(int page, const LexerState& state) {
  if (record_->page_states.size() + 1 == static_cast<std::size_t>(page)) {
    record_->page_states.push_back(state);
  } else {
    states_ok_ = false;
  }
}

void Highlighting::BeginFile(const std::string& file_name, int lines_per_page,
                             bool form_file, PagePlan plan) {
  StopAhead();
  file_name_ = file_name;
  record_ = &files_[file_name];
  page_ = 0;
  lexing_ = false;
  states_ok_ = true;
  lexer_ = nullptr;
  FileRecord& record = *record_;
  if (record.lines_per_page != lines_per_page) {
    record.page_states.clear();
    record.complete = false;
    record.lines_per_page = lines_per_page;
  }
  const bool twice = ReadableTwice(file_name, form_file);
  if (!record.decided) {
    if (mode_ == HighlightMode::kOff) {
      // A diff by its name now, else by its first line when the pass reads it.
      if (IsDiffName(file_name)) Decide(record, file_name, {});
    } else if (mode_ == HighlightMode::kLanguage || NameGivesLanguage(file_name)) {
      Decide(record, file_name, {});
    } else if (twice) {
      // The first line tells a script's language; a worker needs to know it
      // before the pass reads that line.
      std::string first_line;
      try {
        SourceLineStream stream;
        OpenSourceFile(stream, file_name, false);
        if (!stream.AtEnd()) first_line = stream.ReadLine();
        stream.Close();
        Decide(record, file_name, first_line);
      } catch (...) {
        // The pass meets the failure itself; Line decides on its first line.
      }
    }
  }
  states_known_ = record.complete;
  if (!states_known_) record.page_states.clear();
  if (!record.decided) return;  // Line decides
  lexer_ = LexerFor(record.language);
  if (lexer_ == nullptr) return;
  lexer_->Restart();
  if (threads_ > 1 && twice && lexer_->LexesInParallel() && !lexer_->LexesQuickly()) {
    try {
      ahead_ = std::make_unique<LexAhead>(
          file_name, *lexer_, lines_per_page, std::move(plan),
          states_known_ ? record.page_states : std::vector<LexerState>{}, threads_ - 1);
    } catch (const std::system_error&) {
      // No thread to be had: this thread lexes every line, as with one.
    } catch (const std::bad_alloc&) {
      // Nor the memory for lexing ahead.
    }
  }
}

void Highlighting::BeginPage(int page, bool drawn) {
  page_ = page;
  drawn_ = drawn;
  served_.reset();
  served_line_ = 0;
  lexing_ = false;
  if (!record_->decided) {
    // Still to decide on the first line (Line): the file's start state.
    NoteState(page, LexerState());
    lexing_ = true;
    return;
  }
  if (lexer_ == nullptr) return;
  if (ahead_) {
    std::shared_ptr<const LexedPage> lexed = ahead_->Take(page);
    if (lexed) {
      if (!states_known_) NoteState(page, lexed->start);
      if (drawn && lexed->lexed) {
        served_ = std::move(lexed);
      } else if (drawn) {
        lexer_->RestoreState(lexed->start);
        lexing_ = true;
      }
      return;
    }
    if (!states_known_) {
      // The worker stopped short of the pass: the state here is lost, and
      // with it the colours of the rest of this pass.
      ahead_.reset();
      states_ok_ = false;
      lexer_ = nullptr;
      return;
    }
    // Not in the plan, or not lexed: from the kept state, on this thread.
  }
  if (states_known_) {
    if (drawn && static_cast<std::size_t>(page) <= record_->page_states.size()) {
      lexer_->RestoreState(record_->page_states[static_cast<std::size_t>(page - 1)]);
      lexing_ = true;
    }
    return;
  }
  NoteState(page, lexer_->SaveState());
  lexing_ = true;
}

const std::vector<Token>& Highlighting::Line(std::string_view line) {
  if (!record_->decided) {
    Decide(*record_, file_name_, line);
    lexer_ = LexerFor(record_->language);
    if (lexer_ != nullptr) lexer_->Restart();
  }
  if (served_) {
    const std::size_t index = served_line_++;
    if (index < served_->lines.size() && served_->sizes[index] == line.size()) {
      return served_->lines[index];
    }
    // The file is not what the worker read: no colours for the rest.
    StopAhead();
    lexer_ = nullptr;
    states_ok_ = false;
    return none_;
  }
  if (!lexing_ || lexer_ == nullptr) return none_;
  lexer_->LexLine(line, tokens_);
  return drawn_ ? tokens_ : none_;
}

void Highlighting::EndFile(bool at_end) {
  StopAhead();
  if (record_ != nullptr && !states_known_) {
    if (at_end && states_ok_) {
      record_->complete = true;
    } else {
      record_->page_states.clear();
    }
  }
  record_ = nullptr;
  lexer_ = nullptr;
}

}  // namespace vekpage
