// Makefiles. Every construct ends with its line (a continued line goes on as
// a line of its own), so the state is always the start's.

#include "lexer/make_lexer.h"

#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"
#include "lexer/shell_lexer.h"

namespace vekpage {

namespace {

const WordSet& Directives() {
  static const WordSet words({"ifeq", "ifneq", "ifdef", "ifndef", "else", "endif",
                              "include", "-include", "sinclude", "define", "endef",
                              "override", "export", "unexport", "vpath", "undefine"});
  return words;
}

bool IsNameByte(char c) { return IsWordByte(static_cast<unsigned char>(c)) || c == '-'; }

class MakefileLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<MakefileLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    std::size_t i = LineStart(line, runs);
    while (i < size) {
      const char c = line[i];
      const auto u = static_cast<unsigned char>(c);
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (c == '#') {
        runs.Add(i, size, TokenKind::kComment);
        return;
      }
      if (c == '@') {
        const std::size_t close = line.rfind('@');
        if (close > i + 1) {
          runs.Add(i, close + 1, TokenKind::kPreprocessor);
          i = close + 1;
          continue;
        }
      }
      if (c == '%') {
        // A pattern rule written as one word: %.o:%.c
        std::size_t k = i + 1;
        while (k < size && (IsNameByte(line[k]) || line[k] == '.')) ++k;
        if (k > i + 1 && k + 1 < size && line[k] == ':' && line[k + 1] == '%') {
          std::size_t end = k + 2;
          while (end < size && (IsNameByte(line[end]) || line[end] == '.')) ++end;
          if (end > k + 2) {
            runs.Add(i, end, TokenKind::kString);
            i = end;
            continue;
          }
        }
      }
      if (c == '"' || c == '\'') {
        const std::size_t end = EscapedStringEnd(line, i);
        runs.Add(i, end, TokenKind::kString);
        i = end;
        continue;
      }
      if (c == '$') {
        i = Variable(line, i);
        continue;
      }
      if (IsWordByte(u)) {
        std::size_t end = WordEnd(line, i);
        // A file name (foo.c, set.o) is no keyword, nor a word of an option
        // or a path.
        if (end + 1 < size && line[end] == '.' && IsNameByte(line[end + 1])) {
          while (end < size && (IsNameByte(line[end]) || line[end] == '.')) ++end;
          i = end;
          continue;
        }
        const bool joined =
            (i > 0 && (line[i - 1] == '-' || line[i - 1] == '/' || line[i - 1] == '.')) ||
            (end + 1 < size && (line[end] == '-' || line[end] == '/') &&
             IsLetter(static_cast<unsigned char>(line[end + 1])));
        const std::string_view word = line.substr(i, end - i);
        if (IsDigit(u)) {
          if (DecimalEnd(line, i) == end && !joined) runs.Add(i, end, TokenKind::kNumber);
        } else if (!joined && !(end < size && line[end] == '=') &&
                   ShellKeywords().Contains(word)) {
          runs.Add(i, end, TokenKind::kKeyword);
        }
        i = end;
        continue;
      }
      ++i;
    }
  }

 private:
  // What the start of the line says: a variable set, a special target, a
  // directive or a rule's targets. Returns where the rest begins.
  static std::size_t LineStart(std::string_view line, Runs& runs) {
    const std::size_t size = line.size();
    if (size == 0 || line[0] == '\t') return 0;  // a recipe is the shell's
    std::size_t k = line[0] == '.' ? 1 : 0;
    while (k < size && IsNameByte(line[k])) ++k;
    const std::size_t name_end = k;
    k = SkipBlanks(line, k);
    if (name_end > 0 && line[0] != '.' && k < size) {
      // VAR = , VAR := , VAR ::= , VAR ?= , VAR += , VAR !=
      std::size_t op = k;
      while (op < size && op < k + 3 &&
             (line[op] == ':' || line[op] == '?' || line[op] == '+' || line[op] == '!')) {
        ++op;
      }
      if (op < size && line[op] == '=') {
        runs.Add(0, op + 1, TokenKind::kType);
        return op + 1;
      }
    }
    if (line[0] == '.' && name_end > 1 && k < size && line[k] == ':') {
      runs.Add(0, k + 1, TokenKind::kPreprocessor);
      return k + 1;
    }
    const std::size_t first = SkipBlanks(line, 0);
    std::size_t end = first;
    while (end < size && (IsNameByte(line[end]))) ++end;
    if (end > first && (end == size || IsBlank(static_cast<unsigned char>(line[end]))) &&
        Directives().Contains(line.substr(first, end - first))) {
      runs.Add(first, end, TokenKind::kKeyword);
      return end;
    }
    // A rule's targets are plain up to their colon.
    std::size_t t = 0;
    while (t < size &&
           (IsWordByte(static_cast<unsigned char>(line[t])) || line[t] == '.' ||
            IsBlank(static_cast<unsigned char>(line[t])) || line[t] == '-')) {
      ++t;
    }
    if (t > 0 && t < size && line[t] == ':') return t + 1;
    return 0;
  }

  // $(NAME), ${NAME}, $@: plain; inside $( ) with blanks, code.
  static std::size_t Variable(std::string_view line, std::size_t i) {
    if (i + 1 >= line.size()) return line.size();
    const std::size_t end = VariableEnd(line, i);
    return end != 0 ? end : i + 2;  // $@, $<
  }
};

}  // namespace

std::unique_ptr<Lexer> MakeMakefileLexer() { return std::make_unique<MakefileLexer>(); }

}  // namespace vekpage
