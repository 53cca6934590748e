#ifndef VEKPAGE_LEXER_LEXER_H_
#define VEKPAGE_LEXER_LEXER_H_

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vekpage {

// What a run of a line's bytes is, as far as the page's styles care.
enum class TokenKind : std::uint8_t {
  kPlain,
  kKeyword,
  kType,  // the language's built-in types (int, char, Integer)
  kComment,
  kString,  // string and character literals, their escapes, regular expressions
  kNumber,
  kPreprocessor,
  // The lines of a unified diff.
  kInserted,    // an added line ("+..."), its sign included
  kDeleted,     // a removed line ("-..."), its sign included
  kHunkHeader,  // "@@ -1,3 +1,4 @@ ..."
  kFileHeader,  // "diff --git ...", "index ...", "--- a/...", "+++ b/..."
};

// Bytes [begin, end) of a line are of `kind`.
struct Token {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  TokenKind kind = TokenKind::kPlain;

  friend bool operator==(const Token&, const Token&) = default;
};

// A lexer's state between two lines (the construct it is inside of, such as a
// comment that has not ended yet), as a value: copyable, immutable, cheap to
// keep one per page. An empty state (default-constructed) is the state at the
// start of a file for every lexer.
class LexerState {
 public:
  // What a lexer keeps in a state; each lexer has its own kind.
  class Data {
   public:
    virtual ~Data() = default;
    // True when lexing from `other` gives the same tokens as from this, for
    // every text that follows. May answer false for equal states (never true
    // for different ones).
    virtual bool SameAs(const Data& other) const = 0;
  };

  LexerState() = default;
  explicit LexerState(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

  const Data* data() const { return data_.get(); }

  // See Data::SameAs; two empty states are the same.
  bool SameAs(const LexerState& other) const {
    if (!data_ || !other.data_) return !data_ && !other.data_;
    return data_ == other.data_ || data_->SameAs(*other.data_);
  }

 private:
  std::shared_ptr<const Data> data_;
};

// Splits lines of one language into tokens, one line after the other; the
// state runs on from each line to the next until Restart or RestoreState.
// Not thread-safe: one thread drives a lexer; NewLexer gives one for another
// thread.
class Lexer {
 public:
  virtual ~Lexer() = default;

  // Back to the state at the start of a file.
  virtual void Restart() = 0;
  // The state before the next line.
  virtual LexerState SaveState() const = 0;
  // Continues from `state`, which must come from SaveState of a lexer of the
  // same language, or be empty (the start of a file).
  virtual void RestoreState(const LexerState& state) = 0;

  // Lexes `line` (without its line end) from the current state and moves the
  // state on past it. `tokens` is replaced by the line's styled runs: in
  // order, not overlapping, within the line, none empty and none kPlain;
  // neighbouring runs of one kind are joined. Bytes outside every run are
  // plain. Never raises for any bytes.
  virtual void LexLine(std::string_view line, std::vector<Token>& tokens) = 0;

  // A lexer of the same language at the start of a file.
  virtual std::unique_ptr<Lexer> NewLexer() const = 0;
  // True when lexers of this language may lex at the same time on several
  // threads (each thread its own lexer).
  virtual bool LexesInParallel() const = 0;
  // True when lexing a line costs little more than reading it (our own
  // lexers): lexing ahead on other threads would cost more in handing the
  // lines over than it saves.
  virtual bool LexesQuickly() const { return false; }
};

// Raised when a language's definition cannot be loaded; the message names
// the definition and the reason.
class ELexer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A language as --list-languages and the window show it.
struct LanguageInfo {
  std::string human_name;          // "C++", "Pascal/Delphi"
  std::vector<std::string> names;  // what --highlight=LANG takes for it
  std::vector<std::string> files;  // "*.cpp" for an extension, or a whole name
  std::string lexer;               // "vekpage" (ours) or "source-highlight"

  friend bool operator==(const LanguageInfo&, const LanguageInfo&) = default;
};

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_LEXER_H_
