// INI and desktop files. Nothing runs over lines.

#include "lexer/config_lexers.h"
#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

// Strings, numbers and # comments of a value, from `i`.
void LexValue(std::string_view line, std::size_t i, Runs& runs) {
  const std::size_t size = line.size();
  while (i < size) {
    const char c = line[i];
    const auto u = static_cast<unsigned char>(c);
    // Quoted strings are passed over whole below, so a # inside one never gets here. A ; starts a
    // comment only at the front of a line, in LexLine, not after a value.
    if (c == '#') {
      runs.Add(i, size, TokenKind::kComment);
      return;
    }
    if (c == '"' || c == '\'') {
      const std::size_t end = EscapedStringEnd(line, i);
      runs.Add(i, end, TokenKind::kString);
      i = end;
      continue;
    }
    if (IsDigit(u)) {
      // 10px is a word, 10 a number.
      i = ScanDecimalOrWord(line, i, runs);
      continue;
    }
    if (IsWordByte(u)) {
      // Skipped whole so that digits inside a word are not taken for numbers: the 8 of utf8 stays
      // plain.
      i = WordEnd(line, i);
      continue;
    }
    ++i;
  }
}

// The order of the tests in LexLine matters: comments come first, then sections, then keys, so
// that [a=b] is a section and not a key named [a.
class IniLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<IniLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    const std::size_t first = SkipBlanks(line, 0);
    if (first == size) return;
    if (line[first] == '#' || line[first] == ';') {
      runs.Add(first, size, TokenKind::kComment);
      return;
    }
    if (line[first] == '[') {
      // The last ] closes the section, so brackets may nest in its name. Without any ], the line
      // is tried as a key and then as a bare value.
      const std::size_t close = line.rfind(']');
      if (close != std::string_view::npos && close > first) {
        runs.Add(first, close + 1, TokenKind::kKeyword);
        LexValue(line, close + 1, runs);
        return;
      }
    }
    // The key, to the = (a localised key's [de] included).
    const std::size_t equals = line.find('=');
    // A quote or # before the = means that the = may stand inside a string or a comment, as in
    // "a=b"; such a line is lexed as a value from its start.
    if (equals != std::string_view::npos &&
        line.substr(0, equals).find_first_of("\"#") == std::string_view::npos) {
      // In "  Name = x" the = is at 7 and the blank before it is dropped, which gives the run [2,
      // 6).
      std::size_t key_end = equals;
      while (key_end > first && IsBlank(static_cast<unsigned char>(line[key_end - 1]))) {
        --key_end;
      }
      runs.Add(first, key_end, TokenKind::kType);
      LexValue(line, equals + 1, runs);
      return;
    }
    LexValue(line, first, runs);
  }
};

}  // namespace

std::unique_ptr<Lexer> MakeIniLexer() { return std::make_unique<IniLexer>(); }

}  // namespace vekpage
