// TOML. The state between lines is the multi-line string that is open.

#include "lexer/config_lexers.h"
#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

enum Mode : std::uint32_t { kCode = 0, kBasic, kLiteral };  // """ and ''' open

class TomlLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<TomlLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    std::size_t i = 0;
    // A string open from the line before comes first, and what follows its end is the rest of a
    // value, so no header or key is looked for.
    if (state_.mode != kCode) {
      i = Triple(line, 0, 0, runs);
    } else {
      const std::size_t first = SkipBlanks(line, 0);
      if (first < size && line[first] == '[') {
        const std::size_t close = line.find(']', first);
        if (close != std::string_view::npos) {
          // A table's header ends at one bracket, an array of tables' at two: in [[a]] the first ]
          // is at 3 and another follows, so the run ends at 5.
          const std::size_t end =
              close + 1 < size && line[close + 1] == ']' ? close + 2 : close + 1;
          runs.Add(first, end, TokenKind::kKeyword);
          i = end;
        }
      } else if (const std::size_t equals = KeyEnd(line, first); equals != 0) {
        std::size_t key_end = equals;
        // The blanks before the = stay out of the key's run: for "name = 1" equals is 5, key_end
        // drops to 4 and the value is read from 6.
        while (key_end > first &&
               IsBlank(static_cast<unsigned char>(line[key_end - 1]))) {
          --key_end;
        }
        runs.Add(first, key_end, TokenKind::kType);
        i = equals + 1;
      }
    }
    while (i < size) {
      const char c = line[i];
      const auto u = static_cast<unsigned char>(c);
      if (c == '#') {
        runs.Add(i, size, TokenKind::kComment);
        return;
      }
      if (c == '"' || c == '\'') {
        if (i + 2 < size && line[i + 1] == c && line[i + 2] == c) {
          // The mode is set before the call because Triple takes its quote from it. Triple puts
          // the state back if the string ends on this line.
          state_.mode = c == '"' ? kBasic : kLiteral;
          i = Triple(line, i, 3, runs);
          continue;
        }
        std::size_t k = i + 1;
        while (k < size && line[k] != c) k += c == '"' && line[k] == '\\' ? 2 : 1;
        // Stepping over an escape can carry k past the line's end, and an unclosed string has no
        // quote to include, so the end is capped at size.
        const std::size_t end = std::min(k + 1, size);
        runs.Add(i, end, TokenKind::kString);
        i = end;
        continue;
      }
      // A sign counts only before a digit. In +inf the sign is passed over and the word branch
      // below marks inf.
      if (IsDigit(u) || ((c == '+' || c == '-') && i + 1 < size &&
                         IsDigit(static_cast<unsigned char>(line[i + 1])))) {
        // Numbers, and dates and times (1979-05-27T07:32:00Z) as numbers.
        std::size_t end = i + 1;
        // A - or + goes on with the number only after a digit or an exponent's e, which takes in
        // both 1979-05-27 and 1e-5.
        while (end < size && (IsWordByte(static_cast<unsigned char>(line[end])) ||
                              line[end] == '.' || line[end] == ':' ||
                              ((line[end] == '-' || line[end] == '+') &&
                               (line[end - 1] == 'e' || line[end - 1] == 'E' ||
                                IsDigit(static_cast<unsigned char>(line[end - 1])))))) {
          ++end;
        }
        runs.Add(i, end, TokenKind::kNumber);
        i = end;
        continue;
      }
      if (IsWordByte(u)) {
        const std::size_t end = WordEnd(line, i);
        const std::string_view word = line.substr(i, end - i);
        // Other words get no run, so the keys inside an inline table stay plain.
        if (word == "true" || word == "false") runs.Add(i, end, TokenKind::kKeyword);
        if (word == "inf" || word == "nan") runs.Add(i, end, TokenKind::kNumber);
        i = end;
        continue;
      }
      ++i;
    }
  }

 private:
  // Where the = after the key that begins at `first` is; 0 when the line
  // sets no key (a key may be quoted or dotted).
  static std::size_t KeyEnd(std::string_view line, std::size_t first) {
    std::size_t k = first;
    while (k < line.size()) {
      const char c = line[k];
      // An = with nothing before it sets no key. A real result is therefore at least 1, which
      // leaves 0 free to mean none.
      if (c == '=') return k > first ? k : 0;
      if (c == '"' || c == '\'') {
        // A quoted part is skipped whole, so the = inside "a=b" is not taken for the one that ends
        // the key.
        const std::size_t close = line.find(c, k + 1);
        if (close == std::string_view::npos) return 0;
        k = close + 1;
        continue;
      }
      if (!IsWordByte(static_cast<unsigned char>(c)) && c != '.' && c != '-' &&
          !IsBlank(static_cast<unsigned char>(c))) {
        // A comma, bracket or # before any = rules a key out, as in an array's line or a comment.
        return 0;
      }
      ++k;
    }
    return 0;
  }

  // The multi-line string of state_.mode from `begin` to its end.
  std::size_t Triple(std::string_view line, std::size_t begin, std::size_t opening,
                     Runs& runs) {
    const char quote = state_.mode == kBasic ? '"' : '\'';
    const std::size_t size = line.size();
    std::size_t i = begin + opening;
    while (i < size) {
      // Only the """ form has escapes. The skipped byte may lie past the line's end; the loop then
      // stops and the run still ends at size.
      if (quote == '"' && line[i] == '\\') {
        i += 2;
        continue;
      }
      if (line[i] == quote && i + 2 < size && line[i + 1] == quote &&
          line[i + 2] == quote) {
        // Up to two more quotes belong to the string ("""a"""").
        std::size_t end = i + 3;
        while (end < size && end < i + 5 && line[end] == quote) ++end;
        runs.Add(begin, end, TokenKind::kString);
        state_ = OwnState();
        return end;
      }
      ++i;
    }
    // No end on this line: state_.mode stays set, so the next LexLine goes on with the string.
    runs.Add(begin, size, TokenKind::kString);
    return size;
  }
};

}  // namespace

std::unique_ptr<Lexer> MakeTomlLexer() { return std::make_unique<TomlLexer>(); }

}  // namespace vekpage
