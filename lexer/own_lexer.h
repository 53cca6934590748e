#ifndef VEKPAGE_LEXER_OWN_LEXER_H_
#define VEKPAGE_LEXER_OWN_LEXER_H_

// What our own lexers (those of own_languages.h, linked into the programs) share:
// their state between lines as a small value, a base class that keeps it,
// the runs of a line as they are found, and sets of words.
//
// A lexer of ours is a hand-written state machine over the bytes of a line:
// no regular expression at run time, no allocation per line once its token
// vector has grown, and any bytes at all (invalid UTF-8, NUL) lex without
// fault.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace vekpage {

// The construct a lexer of ours is inside of at the start of a line. Each
// lexer gives `mode` its own meaning (0 is always "nothing open", the start
// of a file); `depth` counts nesting (comments that nest, #if 0 blocks) and
// `word` keeps the text that ends the construct when the text chose it (a
// here-document's word, a raw string's delimiter). Equal values lex alike.
struct OwnState {
  std::uint32_t mode = 0;
  std::uint32_t depth = 0;
  std::string word;

  bool AtStart() const { return mode == 0 && depth == 0 && word.empty(); }
  friend bool operator==(const OwnState&, const OwnState&) = default;
};

// Keeps an OwnState and gives it as a LexerState: the start state as the
// empty LexerState (nothing allocated, the state of most page starts), any
// other as a shared copy. A lexer of ours derives from this, sets state_ as
// it lexes, and implements LexLine and NewLexer. Its lexers lex in parallel,
// and quickly.
class OwnLexer : public Lexer {
 public:
  void Restart() override { state_ = OwnState(); }
  LexerState SaveState() const override;
  // A state of another lexer's kind restarts the lexer.
  void RestoreState(const LexerState& state) override;
  bool LexesInParallel() const override { return true; }
  bool LexesQuickly() const override { return true; }

 protected:
  OwnState state_;
};

// Collects the runs of one line into a token vector as Lexer::LexLine wants
// them: plain runs and empty ones dropped, touching runs of one kind joined.
// Runs must come in order and not overlap.
class Runs {
 public:
  explicit Runs(std::vector<Token>& tokens) : tokens_(tokens) { tokens_.clear(); }

  void Add(std::size_t begin, std::size_t end, TokenKind kind) {
    if (kind == TokenKind::kPlain || end <= begin) return;
    if (!tokens_.empty() && tokens_.back().kind == kind && tokens_.back().end == begin) {
      tokens_.back().end = static_cast<std::uint32_t>(end);
      return;
    }
    tokens_.push_back(
        {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), kind});
  }

 private:
  std::vector<Token>& tokens_;
};

// A set of ASCII words (keywords, type names), looked up by the word's first
// byte so that a lookup compares a handful of words at most. With
// `ignore_case`, letters match in either case (give the words in lower case).
// The words must outlive the set (string literals).
class WordSet {
 public:
  WordSet(std::initializer_list<std::string_view> words, bool ignore_case = false);
  // The words of every list of `parts`, as one set.
  static WordSet Joined(std::initializer_list<std::span<const std::string_view>> parts,
                        bool ignore_case = false);

  bool Contains(std::string_view word) const;

 private:
  // Sorts words_ and fills first_.
  void Index();

  bool ignore_case_;
  std::vector<std::string_view> words_;  // by first byte, then length
  // words_[first_[c], first_[c + 1]) begin with byte c.
  std::array<std::uint16_t, 257> first_{};
};

// Bytes of identifiers in most languages: ASCII letters, digits, '_', and
// every byte of a multi-byte UTF-8 sequence (a letter of another script).
inline bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c >= 0x80;
}
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r';
}

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_OWN_LEXER_H_
