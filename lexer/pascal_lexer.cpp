// Pascal/Delphi. The state between lines is the comment or directive that is
// open; strings end with their line.

#include "lexer/pascal_lexer.h"

#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

enum Mode : std::uint32_t {
  kCode = 0,
  kBraceComment,    // { ... }
  kParenComment,    // (* ... *)
  kBraceDirective,  // {$ ... }
  kParenDirective,  // (*$ ... *)
};

const WordSet& Keywords() {
  static const WordSet words({"and",
                              "array",
                              "as",
                              "asm",
                              "begin",
                              "case",
                              "class",
                              "const",
                              "constructor",
                              "destructor",
                              "dispinterface",
                              "div",
                              "do",
                              "downto",
                              "else",
                              "end",
                              "except",
                              "exports",
                              "file",
                              "finalization",
                              "finally",
                              "for",
                              "function",
                              "goto",
                              "if",
                              "implementation",
                              "in",
                              "inherited",
                              "initialization",
                              "inline",
                              "interface",
                              "is",
                              "label",
                              "library",
                              "mod",
                              "nil",
                              "not",
                              "object",
                              "of",
                              "or",
                              "out",
                              "packed",
                              "procedure",
                              "program",
                              "property",
                              "raise",
                              "record",
                              "repeat",
                              "resourcestring",
                              "set",
                              "shl",
                              "shr",
                              "string",
                              "then",
                              "threadvar",
                              "to",
                              "try",
                              "type",
                              "unit",
                              "until",
                              "uses",
                              "var",
                              "while",
                              "with",
                              "xor",
                              "true",
                              "false",
                              "abstract",
                              "assembler",
                              "cdecl",
                              "deprecated",
                              "dynamic",
                              "external",
                              "forward",
                              "overload",
                              "override",
                              "private",
                              "protected",
                              "public",
                              "published",
                              "reintroduce",
                              "safecall",
                              "sealed",
                              "stdcall",
                              "strict",
                              "virtual"},
                             true);
  return words;
}

const WordSet& Types() {
  static const WordSet words(
      {"ansichar",    "ansistring", "boolean",    "byte",       "bytebool",
       "cardinal",    "char",       "comp",       "currency",   "double",
       "extended",    "int64",      "integer",    "longbool",   "longint",
       "longword",    "nativeint",  "nativeuint", "olevariant", "pansichar",
       "pchar",       "pointer",    "pwidechar",  "real",       "shortint",
       "shortstring", "single",     "smallint",   "uint64",     "unicodestring",
       "variant",     "widechar",   "widestring", "word",       "wordbool"},
      true);
  return words;
}

class PascalLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<PascalLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    std::size_t i = 0;
    if (state_.mode != kCode) i = CloseOpen(line, 0, runs);
    while (i < size) {
      const char c = line[i];
      const char next = i + 1 < size ? line[i + 1] : '\0';
      if (c == '/' && next == '/') {
        runs.Add(i, size, TokenKind::kComment);
        return;
      }
      if (c == '{') {
        state_.mode = next == '$' ? kBraceDirective : kBraceComment;
        i = CloseOpen(line, i, runs, 1);
        continue;
      }
      if (c == '(' && next == '*') {
        state_.mode =
            i + 2 < size && line[i + 2] == '$' ? kParenDirective : kParenComment;
        i = CloseOpen(line, i, runs, 2);
        continue;
      }
      if (c == '\'') {
        const std::size_t end = line.find('\'', i + 1);
        const std::size_t stop = end == std::string_view::npos ? size : end + 1;
        runs.Add(i, stop, TokenKind::kString);
        i = stop;
        continue;
      }
      if (c == '#') {
        std::size_t j = i + 1;
        if (j < size && line[j] == '$') {
          ++j;
          while (j < size && IsHexDigit(static_cast<unsigned char>(line[j]))) ++j;
          if (j > i + 2) {
            runs.Add(i, j, TokenKind::kString);
            i = j;
            continue;
          }
        } else {
          while (j < size && IsDigit(static_cast<unsigned char>(line[j]))) ++j;
          if (j > i + 1) {
            runs.Add(i, j, TokenKind::kString);
            i = j;
            continue;
          }
        }
        ++i;
        continue;
      }
      if (c == '$') {
        std::size_t j = i + 1;
        while (j < size && IsHexDigit(static_cast<unsigned char>(line[j]))) ++j;
        runs.Add(i, j, TokenKind::kNumber);
        i = j > i + 1 ? j : i + 1;
        continue;
      }
      const auto u = static_cast<unsigned char>(c);
      if (IsDigit(u)) {
        // A number ends at a word's edge: 12abc is no number.
        i = ScanDecimalOrWord(line, i, runs);
        continue;
      }
      if (IsWordByte(u)) {
        const std::size_t end = WordEnd(line, i);
        const std::string_view word = line.substr(i, end - i);
        // &begin is an identifier named begin.
        const bool escaped = i > 0 && line[i - 1] == '&';
        if (!escaped && Keywords().Contains(word)) {
          runs.Add(i, end, TokenKind::kKeyword);
        } else if (!escaped && Types().Contains(word)) {
          runs.Add(i, end, TokenKind::kType);
        }
        i = end;
        continue;
      }
      ++i;
    }
  }

 private:
  // The comment or directive of state_.mode from `begin` (its opening, of
  // `opening` bytes, when it opens there) to its end or the line's; the mode
  // goes back to code when it ends. Returns where the code goes on.
  std::size_t CloseOpen(std::string_view line, std::size_t begin, Runs& runs,
                        std::size_t opening = 0) {
    const bool brace = state_.mode == kBraceComment || state_.mode == kBraceDirective;
    const bool directive =
        state_.mode == kBraceDirective || state_.mode == kParenDirective;
    const std::size_t from = begin + opening;
    const std::size_t end = brace ? line.find('}', from) : line.find("*)", from);
    const TokenKind kind = directive ? TokenKind::kPreprocessor : TokenKind::kComment;
    if (end == std::string_view::npos) {
      runs.Add(begin, line.size(), kind);
      return line.size();
    }
    const std::size_t stop = end + (brace ? 1 : 2);
    runs.Add(begin, stop, kind);
    state_.mode = kCode;
    return stop;
  }
};

}  // namespace

std::unique_ptr<Lexer> MakePascalLexer() { return std::make_unique<PascalLexer>(); }

}  // namespace vekpage
