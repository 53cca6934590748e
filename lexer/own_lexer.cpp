#include "lexer/own_lexer.h"

#include <algorithm>

namespace vekpage {

namespace {

class OwnStateData : public LexerState::Data {
 public:
  explicit OwnStateData(OwnState state) : state_(std::move(state)) {}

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

void OwnLexer::RestoreState(const LexerState& state) {
  const auto* own = dynamic_cast<const OwnStateData*>(state.data());
  state_ = own != nullptr ? own->state() : OwnState();
}

WordSet WordSet::Joined(std::initializer_list<std::span<const std::string_view>> parts,
                        bool ignore_case) {
  WordSet set({}, ignore_case);
  for (const std::span<const std::string_view> part : parts) {
    set.words_.insert(set.words_.end(), part.begin(), part.end());
  }
  set.Index();
  return set;
}

WordSet::WordSet(std::initializer_list<std::string_view> words, bool ignore_case)
    : ignore_case_(ignore_case), words_(words) {
  Index();
}

void WordSet::Index() {
  std::sort(words_.begin(), words_.end(), [](std::string_view a, std::string_view b) {
    const auto ka = static_cast<unsigned char>(a.empty() ? 0 : a[0]);
    const auto kb = static_cast<unsigned char>(b.empty() ? 0 : b[0]);
    return ka != kb ? ka < kb : a.size() < b.size();
  });
  std::size_t i = 0;
  for (int c = 0; c < 256; ++c) {
    first_[c] = static_cast<std::uint16_t>(i);
    while (i < words_.size() && !words_[i].empty() &&
           static_cast<unsigned char>(words_[i][0]) == c) {
      ++i;
    }
  }
  first_[256] = static_cast<std::uint16_t>(i);
}

bool WordSet::Contains(std::string_view word) const {
  if (word.empty()) return false;
  unsigned char c = static_cast<unsigned char>(word[0]);
  if (ignore_case_) c = Lower(c);
  for (std::size_t i = first_[c]; i < first_[c + 1]; ++i) {
    const std::string_view candidate = words_[i];
    if (candidate.size() < word.size()) continue;
    if (candidate.size() > word.size()) return false;
    if (!ignore_case_) {
      if (candidate == word) return true;
      continue;
    }
    bool same = true;
    for (std::size_t k = 1; k < word.size() && same; ++k) {
      same = Lower(static_cast<unsigned char>(word[k])) ==
             static_cast<unsigned char>(candidate[k]);
    }
    if (same) return true;
  }
  return false;
}

}  // namespace vekpage
