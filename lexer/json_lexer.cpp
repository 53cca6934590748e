// JSON. Nothing runs over lines, so the state is always the start's.

#include "lexer/config_lexers.h"
#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

// Does not check the grammar: each piece is judged by its own bytes, and a string also by what
// follows it, so broken or partial JSON is still coloured.
class JsonLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<JsonLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    std::size_t i = 0;
    while (i < size) {
      const char c = line[i];
      const auto u = static_cast<unsigned char>(c);
      if (c == '"') {
        const std::size_t end = EscapedStringEnd(line, i);
        // In {"a": "b"} the first string ends at 4, where the : stands, so it is a key; the second
        // is followed by } and is coloured. Only this line is looked at, so a key whose : is on
        // the next line shows as a string.
        const std::size_t after = SkipBlanks(line, end);
        // A key is plain: the values are what a reader looks for.
        if (!(after < size && line[after] == ':')) runs.Add(i, end, TokenKind::kString);
        i = end;
        continue;
      }
      if (IsDigit(u)) {
        const std::size_t end = NumberEnd(line, i);
        runs.Add(i, end, TokenKind::kNumber);
        i = end;
        continue;
      }
      if (IsWordByte(u)) {
        const std::size_t end = WordEnd(line, i);
        const std::string_view word = line.substr(i, end - i);
        // The whole word must match, letter case included: nullable and True stay plain.
        if (word == "true" || word == "false" || word == "null") {
          runs.Add(i, end, TokenKind::kKeyword);
        }
        i = end;
        continue;
      }
      ++i;
    }
  }
};

}  // namespace

std::unique_ptr<Lexer> MakeJsonLexer() { return std::make_unique<JsonLexer>(); }

}  // namespace vekpage
