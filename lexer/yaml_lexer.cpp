// YAML. The state between lines is a block scalar (| or >) that is open,
// with the indentation of the line that opened it (depth): its lines are
// those indented more, and blank ones.

#include "lexer/config_lexers.h"
#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

constexpr std::uint32_t kBlockScalar = 1;

const WordSet& Constants() {
  static const WordSet words({"true", "false", "null", "yes", "no", "on", "off", "~"},
                             true);
  return words;
}

bool EndsScalar(std::string_view line, std::size_t i) {
  return i >= line.size() || IsBlank(static_cast<unsigned char>(line[i]));
}

// The bytes of a plain scalar's word: all but blanks and the indicators
// that end one in a flow ({ } [ ] ,) and the : of a key.
bool IsPlainByte(char c) {
  return !IsBlank(static_cast<unsigned char>(c)) && c != ',' && c != '[' && c != ']' &&
         c != '{' && c != '}' && c != '#' && c != ':';
}

class YamlLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<YamlLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    const std::size_t first = SkipBlanks(line, 0);
    if (state_.mode == kBlockScalar) {
      if (first == size || first > state_.depth) {
        runs.Add(first, size, TokenKind::kString);
        return;
      }
      state_ = OwnState();
    }
    if (line.starts_with("---") || line.starts_with("...")) {
      if (EndsScalar(line, 3)) {
        runs.Add(0, 3, TokenKind::kKeyword);
        Lex(line, 3, first, runs);
        return;
      }
    }
    Lex(line, first, first, runs);
  }

 private:
  void Lex(std::string_view line, std::size_t i, std::size_t indent, Runs& runs) {
    const std::size_t size = line.size();
    while (i < size) {
      const char c = line[i];
      if (c == '#' && (i == 0 || IsBlank(static_cast<unsigned char>(line[i - 1])))) {
        runs.Add(i, size, TokenKind::kComment);
        return;
      }
      if (c == '"' || c == '\'') {
        std::size_t k = i + 1;
        while (k < size) {
          if (c == '"' && line[k] == '\\') {
            k += 2;
            continue;
          }
          if (line[k] == c) {
            if (c == '\'' && k + 1 < size && line[k + 1] == '\'') {
              k += 2;  // '' is a quote inside
              continue;
            }
            break;
          }
          ++k;
        }
        const std::size_t end = std::min(k + 1, size);
        runs.Add(i, end, IsKey(line, end) ? TokenKind::kType : TokenKind::kString);
        i = end;
        continue;
      }
      if (c == '!') {
        std::size_t end = i + 1;
        while (end < size && !IsBlank(static_cast<unsigned char>(line[end]))) ++end;
        runs.Add(i, end, TokenKind::kKeyword);
        i = end;
        continue;
      }
      if ((c == '|' || c == '>') && i > 0) {
        // A block scalar: its indicator, then only blanks or a comment.
        std::size_t end = i + 1;
        while (end < size && (line[end] == '+' || line[end] == '-' ||
                              IsDigit(static_cast<unsigned char>(line[end])))) {
          ++end;
        }
        const std::size_t after = SkipBlanks(line, end);
        if (after == size || line[after] == '#') {
          state_ = {kBlockScalar, static_cast<std::uint32_t>(indent), {}};
          i = end;
          continue;
        }
      }
      if (c == '-' && EndsScalar(line, i + 1)) {
        // A sequence's item: what follows is indented as if it began there.
        indent = i + 1;
        ++i;
        continue;
      }
      if (IsPlainByte(c)) {
        std::size_t end = i;
        while (end < size &&
               (IsPlainByte(line[end]) ||
                (line[end] == ':' && !EndsScalar(line, end + 1) && line[end + 1] != ',' &&
                 line[end + 1] != '}' && line[end + 1] != ']'))) {
          ++end;
        }
        const std::string_view word = line.substr(i, end - i);
        if (IsKey(line, end)) {
          runs.Add(i, end, TokenKind::kType);
        } else if (Constants().Contains(word)) {
          runs.Add(i, end, TokenKind::kKeyword);
        } else if (IsNumber(word)) {
          runs.Add(i, end, TokenKind::kNumber);
        }
        i = end;
        continue;
      }
      ++i;
    }
  }

  // A key ends at `end`: a : follows, then a blank or the line's end.
  static bool IsKey(std::string_view line, std::size_t end) {
    return end < line.size() && line[end] == ':' && EndsScalar(line, end + 1);
  }

  static bool IsNumber(std::string_view word) {
    std::size_t i = 0;
    if (!word.empty() && (word[0] == '-' || word[0] == '+')) ++i;
    if (i >= word.size() || !IsDigit(static_cast<unsigned char>(word[i]))) {
      return word == ".inf" || word == "-.inf" || word == ".nan";
    }
    return NumberEnd(word, i) == word.size();
  }
};

}  // namespace

std::unique_ptr<Lexer> MakeYamlLexer() { return std::make_unique<YamlLexer>(); }

}  // namespace vekpage
