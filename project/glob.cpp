#include "project/glob.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vekpage {

namespace {

// The pattern run as a set of positions in it, one step a character of the
// text, so that every "*" and "**" costs one position instead of a branch
// of the search per character: a position is live when the pattern up to it
// matches the text read so far.
class GlobAutomaton {
 public:
  explicit GlobAutomaton(std::string_view pattern)
      : kinds_(pattern.size()),
        pattern_(pattern),
        live_(pattern.size() + 1),
        next_(pattern.size() + 1) {
    for (std::size_t p = 0; p < pattern.size(); ++p) {
      if (pattern[p] == '*' && p + 1 < pattern.size() && pattern[p + 1] == '*') {
        // Runs of "*" pair up from the left: "***" is "**" then "*".
        kinds_[p] = Kind::kDoubleStar;
        kinds_[++p] = Kind::kSecondStar;
      } else if (pattern[p] == '*') {
        kinds_[p] = Kind::kStar;
      } else if (pattern[p] == '?') {
        kinds_[p] = Kind::kAny;
      }
    }
  }

  // Starts over at the beginning of a text.
  void Reset() {
    std::fill(live_.begin(), live_.end(), 0);
    live_[0] = 1;
    Close(live_);
  }

  // Reads one character of the text.
  void Step(char c) {
    std::fill(next_.begin(), next_.end(), 0);
    for (std::size_t p = 0; p < kinds_.size(); ++p) {
      if (!live_[p]) continue;
      switch (kinds_[p]) {
        case Kind::kDoubleStar:
          break;  // reads through its second position
        case Kind::kSecondStar:
          next_[p] = 1;  // "/" too
          break;
        case Kind::kStar:
          if (c != '/') next_[p] = 1;
          break;
        case Kind::kAny:
          if (c != '/') next_[p + 1] = 1;
          break;
        case Kind::kLiteral:
          if (pattern_[p] == c) next_[p + 1] = 1;
          break;
      }
    }
    Close(next_);
    live_.swap(next_);
  }

  // Whether the whole pattern matches the text read so far.
  bool Matched() const { return live_.back() != 0; }

  // Whether no later character can make the pattern match.
  bool Dead() const { return std::find(live_.begin(), live_.end(), 1) == live_.end(); }

 private:
  enum class Kind : unsigned char { kLiteral, kAny, kStar, kDoubleStar, kSecondStar };

  // Adds the positions reached without reading: past a "*" or "**" that
  // takes nothing, and past "**/" that stands for no folder. A "**" has two
  // positions: its first, before it takes anything, and its second, where
  // it takes characters; only from the first may the "/" after it be
  // skipped, since "**/" stands for no folder or for folders and a "/".
  void Close(std::vector<char>& set) const {
    const std::size_t size = kinds_.size();
    for (std::size_t p = 0; p < size; ++p) {
      if (!set[p]) continue;
      switch (kinds_[p]) {
        case Kind::kDoubleStar:
          set[p + 1] = 1;
          set[p + 2] = 1;
          if (p + 2 < size && pattern_[p + 2] == '/') set[p + 3] = 1;
          break;
        case Kind::kSecondStar:
        case Kind::kStar:
          set[p + 1] = 1;
          break;
        default:
          break;
      }
    }
  }

  std::vector<Kind> kinds_;
  std::string_view pattern_;
  std::vector<char> live_;  // one more than the pattern: the end
  std::vector<char> next_;
};

}  // namespace

bool MatchesGlob(std::string_view pattern, std::string_view path) {
  while (pattern.size() > 1 && pattern.back() == '/') pattern.remove_suffix(1);
  if (pattern.empty()) return false;
  GlobAutomaton automaton(pattern);
  if (pattern.find('/') == std::string_view::npos) {
    // A name alone: any one part of the path.
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string_view::npos) end = path.size();
      automaton.Reset();
      for (std::size_t i = start; i < end && !automaton.Dead(); ++i) {
        automaton.Step(path[i]);
      }
      if (automaton.Matched()) return true;
      start = end + 1;
    }
    return false;
  }
  // The whole path, or a leading part of it that ends at a "/".
  automaton.Reset();
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' && automaton.Matched()) return true;
    automaton.Step(path[i]);
    if (automaton.Dead()) return false;
  }
  return automaton.Matched();
}

}  // namespace vekpage
