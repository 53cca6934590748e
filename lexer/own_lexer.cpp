/*
 * Gives lexers built on OwnLexer their saved states, and builds the tables behind WordSet. An
 * OwnState travels inside a LexerState as a shared, read-only copy, and is recognised again by its
 * dynamic type when states are compared or restored. Every way of making a word set fills words_
 * first and then calls Index, which derives the lookup tables from it; KindOf relies on those
 * tables.
 */
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

class OwnStateData : public LexerState::Data {
 public:
  explicit OwnStateData(OwnState state) : state_(std::move(state)) {}

  // Data of another class compares unequal through the null cast instead of failing.
  bool SameAs(const Data& other) const override {
    const auto* own = dynamic_cast<const OwnStateData*>(&other);
    return own != nullptr && own->state_ == state_;
  }

  const OwnState& state() const { return state_; }

 private:
  OwnState state_;
};

unsigned char Lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

LexerState OwnLexer::SaveState() const {
  if (state_.AtStart()) return {};
  return LexerState(std::make_shared<OwnStateData>(state_));
}

// A null or foreign state.data() fails the cast and leaves the default OwnState, so nothing of the
// previous state survives.
void OwnLexer::RestoreState(const LexerState& state) {
  const auto* own = dynamic_cast<const OwnStateData*>(state.data());
  state_ = own != nullptr ? own->state() : OwnState();
}

WordSet WordSet::Joined(std::initializer_list<std::span<const std::string_view>> parts,
                        bool ignore_case) {
  WordSet set(ignore_case);
  for (const std::span<const std::string_view> part : parts) {
    for (const std::string_view word : part)
      set.words_.push_back({word, TokenKind::kKeyword});
  }
  set.Index();
  return set;
}

WordSet WordSet::OfKinds(
    std::initializer_list<std::pair<const WordSet*, TokenKind>> sets) {
  // The case rule is read from the first set, so an empty list must be tested before begin() is
  // dereferenced; it gives an exact-case set.
  WordSet set(sets.size() > 0 && sets.begin()->first->ignore_case_);
  for (const auto& [part, kind] : sets) {
    for (const Word& word : part->words_) set.words_.push_back({word.text, kind});
  }
  set.Index();
  return set;
}

WordSet::WordSet(std::initializer_list<std::string_view> words, bool ignore_case)
    : ignore_case_(ignore_case) {
  for (const std::string_view word : words) words_.push_back({word, TokenKind::kKeyword});
  Index();
}

void WordSet::Index() {
  // A quarter full at most: a word that is none (most) meets an empty slot
  // at once.
  std::size_t capacity = 16;
  while (capacity < 4 * words_.size()) capacity *= 2;
  slots_.assign(capacity, Slot());
  mask_ = capacity - 1;
  shift_ = 64;
  // Takes log2(capacity) from 64: five words need 32 slots, so shift_ is 59 and SlotOf gives 0 to
  // 31.
  for (std::size_t c = capacity; c > 1; c /= 2) --shift_;
  lengths_ = 0;
  long_words_.clear();
  for (const Word& word : words_) {
    if (word.text.empty()) continue;
    if (word.text.size() > kPacked) {
      long_words_.push_back(word);
      continue;
    }
    // A word given twice keeps its first kind.
    if (KindOf(word.text) != TokenKind::kPlain) continue;
    const Packed key = Pack(word.text, ignore_case_);
    std::size_t slot = SlotOf(key, word.text.size());
    while (slots_[slot].size != 0) slot = (slot + 1) & mask_;
    slots_[slot] = {key, static_cast<std::uint32_t>(word.text.size()), word.kind};
    // Set after the slot is filled; without this bit KindOf refuses every word of that length
    // unseen.
    lengths_ |= std::uint32_t{1} << word.text.size();
  }
}

// The first match in insertion order wins, so a repeated long word also keeps its first kind. Just
// the looked-up word is folded, hence the need for lower-case candidates.
TokenKind WordSet::LongKindOf(std::string_view word) const {
  for (const Word& candidate : long_words_) {
    if (candidate.text.size() != word.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < word.size() && same; ++k) {
      const auto c = static_cast<unsigned char>(word[k]);
      same =
          (ignore_case_ ? Lower(c) : c) == static_cast<unsigned char>(candidate.text[k]);
    }
    if (same) return candidate.kind;
  }
  return TokenKind::kPlain;
}

}  // namespace vekpage
