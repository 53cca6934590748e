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
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// A set of ASCII words (keywords, type names), each of a kind, looked up in
// a hash table of the words' bytes: a lookup packs the word into two
// integers and compares them with one slot, rarely two. With `ignore_case`,
// letters match in either case (give the words in lower case). The words
// must outlive the set (string literals).
class WordSet {
 public:
  WordSet(std::initializer_list<std::string_view> words, bool ignore_case = false);
  // The words of every list of `parts`, as one set.
  static WordSet Joined(std::initializer_list<std::span<const std::string_view>> parts,
                        bool ignore_case = false);
  // The words of `sets`, each of the kind paired with its set; a word in
  // several takes the first one's kind. Letters match as in the first set.
  static WordSet OfKinds(
      std::initializer_list<std::pair<const WordSet*, TokenKind>> sets);

  bool Contains(std::string_view word) const { return KindOf(word) != TokenKind::kPlain; }
  // The kind of `word` (OfKinds; kKeyword in a set made otherwise), kPlain
  // when it is not in the set.
  TokenKind KindOf(std::string_view word) const {
    const std::size_t size = word.size();
    if (size > kPacked) return LongKindOf(word);
    if ((lengths_ >> size & 1) == 0) return TokenKind::kPlain;
    const Packed key = Pack(word, ignore_case_);
    for (std::size_t slot = SlotOf(key, size);; slot = (slot + 1) & mask_) {
      const Slot& found = slots_[slot];
      if (found.size == size && found.key[0] == key[0] && found.key[1] == key[1]) {
        return found.kind;
      }
      if (found.size == 0) return TokenKind::kPlain;
    }
  }

 private:
  // A word's bytes, eight to an integer from the first, zero beyond it.
  static constexpr std::size_t kPacked = 16;
  using Packed = std::array<std::uint64_t, kPacked / 8>;
  struct Slot {
    Packed key{};
    std::uint32_t size = 0;  // 0: empty
    TokenKind kind = TokenKind::kPlain;
  };
  struct Word {
    std::string_view text;
    TokenKind kind;
  };

  explicit WordSet(bool ignore_case) : ignore_case_(ignore_case) {}
  // `word` (at most kPacked bytes) packed, its ASCII capitals made small
  // with `fold`. Loads whole integers that overlap rather than byte after
  // byte: never a byte outside the word.
  static Packed Pack(std::string_view word, bool fold) {
    const char* p = word.data();
    const std::size_t size = word.size();
    const auto load64 = [](const char* at) {
      std::uint64_t value;
      std::memcpy(&value, at, 8);
      return value;
    };
    const auto load32 = [](const char* at) {
      std::uint32_t value;
      std::memcpy(&value, at, 4);
      return static_cast<std::uint64_t>(value);
    };
    const auto byte = [p](std::size_t at) {
      return static_cast<std::uint64_t>(static_cast<unsigned char>(p[at])) << (at * 8);
    };
    Packed key{};
    if (size > 8) {
      key[0] = load64(p);
      key[1] = load64(p + size - 8) >> ((16 - size) * 8);
    } else if (size == 8) {
      key[0] = load64(p);
    } else if (size >= 4) {
      // The two halves overlap in equal bytes.
      key[0] = load32(p) | load32(p + size - 4) << ((size - 4) * 8);
    } else if (size > 0) {
      key[0] = byte(0) | byte(size / 2) | byte(size - 1);
    }
    if (fold) {
      key[0] = Folded(key[0]);
      if (size > 8) key[1] = Folded(key[1]);
    }
    return key;
  }
  // The ASCII capitals of eight packed bytes made small.
  static std::uint64_t Folded(std::uint64_t part) {
    // Per byte, in its high bit: at least 'A', above 'Z', below 0x80.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t low = part & (0x7F * kOnes);
    const std::uint64_t from_a = low + (0x80 - 'A') * kOnes;
    const std::uint64_t past_z = low + (0x80 - 'Z' - 1) * kOnes;
    const std::uint64_t capital = from_a & ~past_z & ~part & (0x80 * kOnes);
    return part | capital >> 2;
  }
  std::size_t SlotOf(const Packed& key, std::size_t size) const {
    // The high bits of a product mix every byte of the word.
    const std::uint64_t mixed =
        (key[0] + size) * 0x9E3779B97F4A7C15u + key[1] * 0xC2B2AE3D27D4EB4Fu;
    return static_cast<std::size_t>(mixed >> shift_);
  }
  // Words longer than kPacked bytes, looked up one after the other.
  TokenKind LongKindOf(std::string_view word) const;
  // Fills slots_, lengths_ and long_words_ from words_.
  void Index();

  bool ignore_case_;
  std::vector<Word> words_;  // in the order given
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;             // 64 less the bits of a slot's number
  std::uint32_t lengths_ = 0;  // bit n: a word of n bytes (at most kPacked)
  std::vector<Word> long_words_;
};

// Bytes of identifiers in most languages: ASCII letters, digits, '_', and
// every byte of a multi-byte UTF-8 sequence (a letter of another script).
inline constexpr std::array<bool, 256> kWordBytes = [] {
  std::array<bool, 256> bytes{};
  for (int c = 0; c < 256; ++c) {
    bytes[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
  }
  return bytes;
}();
constexpr bool IsWordByte(unsigned char c) { return kWordBytes[c]; }
constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r';
}

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_OWN_LEXER_H_
