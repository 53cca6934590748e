#include "print/highlighting.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <optional>
#include <system_error>

#include "forms/source_file.h"
#include "lexer/diff_lexer.h"
#include "lexer/own_languages.h"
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

namespace {

// The size of a file that a worker may open and read a second time as the
// pass reads it: a regular file that is no form file (a form file is
// converted to a scratch file, of which there is one); -1 for any other.
long long SizeIfReadableTwice(const std::string& file_name, bool form_file) {
  struct stat info {};
  if (form_file || ::stat(file_name.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return -1;
  return info.st_size;
}

// Files smaller than this are lexed on the pass's thread even where a
// thread could lex them beside it: waking that thread for a file and waiting
// for its first page costs more than lexing a few hundred lines (a tree of
// 2,000 files of 500 lines took 1.7 times as long).
constexpr long long kStreamedSize = 64 * 1024;

int DefaultThreads() { return std::clamp(UsableCores(), 1, 8); }

}  // namespace

Highlighting::Highlighting(const RunOptions& options, LexerMaker make_lexer, int threads)
    : mode_(options.highlight),
      language_(options.language),
      color_(options.color),
      ctrl_z_ends_(options.ctrl_z == CtrlZMode::kEnd),
      make_lexer_(std::move(make_lexer)),
      // The run's --jobs bounds the lexing threads as it bounds the
      // writer's: with one job nothing is lexed ahead.
      threads_(threads > 0        ? threads
               : options.jobs > 0 ? std::min(options.jobs, DefaultThreads())
                                  : DefaultThreads()) {}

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
  streamed_ = nullptr;
  if (streaming_) stream_.Finish();
  streaming_ = false;
}

void Highlighting::NoteState(int page, const LexerState& state) {
  if (record_->page_states.size() + 1 == static_cast<std::size_t>(page)) {
    record_->page_states.push_back(state);
  } else {
    states_ok_ = false;
  }
}

void Highlighting::BeginFile(const std::string& file_name, int lines_per_page,
                             bool form_file, PagePlan plan,
                             std::optional<FileIdentity> identity) {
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
  // Asked of the file system only where it decides something: a plain
  // file's pass costs no call for it.
  std::optional<long long> size;
  const auto twice = [&] {
    if (!size) size = SizeIfReadableTwice(file_name, form_file);
    return *size >= 0;
  };
  if (!record.decided) {
    if (mode_ == HighlightMode::kOff) {
      // A diff by its name now, else by its first line when the pass reads it.
      if (IsDiffName(file_name)) Decide(record, file_name, {});
    } else if (mode_ == HighlightMode::kLanguage || NameGivesLanguage(file_name)) {
      Decide(record, file_name, {});
    } else if (twice()) {
      // The first line tells a script's language; a worker needs to know it
      // before the pass reads that line.
      std::string first_line;
      try {
        SourceLineStream stream(ctrl_z_ends_);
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
  if (threads_ > 1 && lexer_->LexesInParallel() && lexer_->LexesQuickly()) {
    const bool queued = !states_known_ && stream_.QueuedNext(file_name, lines_per_page);
    if (!queued && (!twice() || *size < kStreamedSize)) return;
    try {
      std::unique_ptr<Lexer>& streamed = stream_lexers_[record.language];
      if (!streamed) streamed = lexer_->NewLexer();
      stream_.Start(file_name, *streamed, lines_per_page, std::move(plan),
                    states_known_ ? record.page_states : std::vector<LexerState>{},
                    ctrl_z_ends_, identity);
      streaming_ = true;
    } catch (const std::system_error&) {
      // No thread to be had: this thread lexes every line, as with one.
    } catch (const std::bad_alloc&) {
    }
  } else if (threads_ > 1 && lexer_->LexesInParallel() && twice()) {
    try {
      ahead_ = std::make_unique<LexAhead>(
          file_name, *lexer_, lines_per_page, std::move(plan),
          states_known_ ? record.page_states : std::vector<LexerState>{}, threads_ - 1,
          ctrl_z_ends_, identity);
    } catch (const std::system_error&) {
      // No thread to be had: this thread lexes every line, as with one.
    } catch (const std::bad_alloc&) {
      // Nor the memory for lexing ahead.
    }
  }
}

void Highlighting::ExpectFile(const std::string& file_name, bool form_file,
                              int lines_per_page, std::optional<FileIdentity> identity) {
  if (threads_ <= 1 || form_file) return;
  const auto found = files_.find(file_name);
  // A later pass lexes from the states kept.
  if (found != files_.end() && found->second.complete) return;
  std::string language;
  if (mode_ == HighlightMode::kLanguage) {
    language = language_;
  } else if (mode_ == HighlightMode::kAuto && NameGivesLanguage(file_name)) {
    language = LanguageForFile(file_name, {});
  }
  // Only a language of ours: the library's module is loaded when a file
  // needs it, not ahead of it.
  if (language.empty() || OwnLanguageNamed(language) == nullptr) return;
  if (SizeIfReadableTwice(file_name, false) < 0) return;
  try {
    Lexer* lexer = LexerFor(language);
    if (lexer == nullptr || !lexer->LexesQuickly() || !lexer->LexesInParallel()) return;
    std::unique_ptr<Lexer>& streamed = stream_lexers_[language];
    if (!streamed) streamed = lexer->NewLexer();
    stream_.Queue(file_name, *streamed, lines_per_page, ctrl_z_ends_, identity);
  } catch (const std::system_error&) {
    // No thread to be had: the file is lexed on the pass's thread.
  } catch (const std::bad_alloc&) {
  } catch (const ELexer&) {
    // Raised again where the file's pass makes its lexer.
  }
}

void Highlighting::BeginPage(int page, bool drawn) {
  page_ = page;
  drawn_ = drawn;
  served_.reset();
  streamed_ = nullptr;
  served_line_ = 0;
  lexing_ = false;
  if (!record_->decided) {
    // Still to decide on the first line (Line): the file's start state.
    NoteState(page, LexerState());
    lexing_ = true;
    return;
  }
  if (lexer_ == nullptr) return;
  if (streaming_) {
    const StreamedPage* lexed = stream_.Take(page);
    if (lexed != nullptr) {
      if (!states_known_) NoteState(page, lexed->start);
      if (drawn && lexed->lexed) {
        streamed_ = lexed;
        return;
      }
      if (!states_known_) {
        // A page drawn that the plan left out: from its start, on this
        // thread; one not drawn needs nothing, the stream carries the state.
        if (drawn) {
          lexer_->RestoreState(lexed->start);
          lexing_ = true;
        }
        return;
      }
    } else if (!states_known_) {
      // The stream stopped short of the pass (a read failed): the state
      // here is lost, and with it the colours of the rest of this pass.
      StopAhead();
      states_ok_ = false;
      lexer_ = nullptr;
      return;
    }
    // Not lexed by the stream: from the kept state, on this thread.
  }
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

std::span<const Token> Highlighting::Line(std::string_view line) {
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
  if (streamed_ != nullptr) {
    const std::size_t index = served_line_++;
    if (index < streamed_->ends.size() && streamed_->sizes[index] == line.size()) {
      return streamed_->Line(index);
    }
    // The file is not what the stream read: no colours for the rest.
    StopAhead();
    lexer_ = nullptr;
    states_ok_ = false;
    return none_;
  }
  if (!lexing_ || lexer_ == nullptr) return none_;
  lexer_->LexLine(line, tokens_);
  return drawn_ ? tokens_ : none_;
}

void Highlighting::EndFile(bool at_end, bool read_again) {
  StopAhead();
  // A plain file has nothing to keep: a later pass decides it again from
  // the same first line (a file changed between the passes stops the run).
  const bool plain = record_ != nullptr && record_->decided && record_->language.empty();
  if (record_ != nullptr && (!read_again || plain)) {
    files_.erase(file_name_);
  } else if (record_ != nullptr && !states_known_) {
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
