// Pascal/Delphi. The state between lines is the comment or directive that is
// open; strings end with their line.

#include "lexer/pascal_lexer.h"

#include <array>
#include <cstdint>

#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

// kCode must stay 0: a default OwnState has mode 0, and AtStart relies on it to recognise a state
// with nothing open. The comment kinds are kept apart because each closes with its own mark, and
// the directives because they are coloured differently on every line they span.
enum Mode : std::uint32_t {
  kCode = 0,
  kBraceComment,    // { ... }
  kParenComment,    // (* ... *)
  kBraceDirective,  // {$ ... }
  kParenDirective,  // (*$ ... *)
};

// Built at the first call and shared from then on. Matching ignores case, so BEGIN and Begin are
// found as well. No word here is over 16 bytes, so all of them sit in the hash table and none in
// the slower long list.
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

// Keywords and types in one table: a word is looked up once.
const WordSet& Words() {
  // Keywords come first, so a word added to both lists would be a keyword. The first set also
  // passes on its case rule, which makes the joined table ignore case too.
  static const WordSet words = WordSet::OfKinds(
      {{&Keywords(), TokenKind::kKeyword}, {&Types(), TokenKind::kType}});
  return words;
}

// What a byte may begin in code.
enum class Starts : std::uint8_t {
  kNothing,  // punctuation, blanks: plain
  kWord,
  kDigit,
  kSlash,      // a // comment
  kBrace,      // a { comment or {$ directive
  kParen,      // a (* comment or (*$ directive
  kQuote,      // a string
  kCharCode,   // #13, #$0D
  kHexNumber,  // $FF
};

// Worked out at compile time, so LexLine picks its case with one array read per byte. A new
// construct needs its opening byte here and a case in the switch.
constexpr std::array<Starts, 256> kStarts = [] {
  auto starts = ByteTable(Starts::kNothing, Starts::kWord, Starts::kDigit);
  starts['/'] = Starts::kSlash;
  starts['{'] = Starts::kBrace;
  starts['('] = Starts::kParen;
  starts['\''] = Starts::kQuote;
  starts['#'] = Starts::kCharCode;
  starts['$'] = Starts::kHexNumber;
  return starts;
}();

// Uses just the mode of OwnState; depth and word stay at their defaults, so closing a comment
// brings back the start state, which saves without an allocation. Comments therefore do not nest.
class PascalLexer : public OwnLexer {
 public:
  // The new lexer starts in code and does not take over this one's open comment; RestoreState is
  // what carries that across.
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<PascalLexer>();
  }

  // Finishes what an earlier line left open, then walks the code byte by byte. Every case moves i
  // forward or returns, which is what ends the loop on any input.
  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    // The cast matters for bytes from 0x80 up: where char is signed they would index kStarts with
    // a negative number.
    const auto at = [line](std::size_t k) { return static_cast<unsigned char>(line[k]); };
    std::size_t i = 0;
    // An empty line inside a comment passes through here too: CloseOpen finds no end, adds an
    // empty run that Runs drops, and the mode stays open.
    if (state_.mode != kCode) i = CloseOpen(line, 0, runs);
    while (i < size) {
      // Gives NUL past the end, so a '/', '{' or '(' that is the line's last byte is judged
      // without reading beyond it.
      const auto next = [&] { return i + 1 < size ? line[i + 1] : '\0'; };
      switch (kStarts[at(i)]) {
        case Starts::kNothing:
          ++i;
          while (i < size && kStarts[at(i)] == Starts::kNothing) ++i;
          break;
        case Starts::kWord: {
          const std::size_t end = WordEnd(line, i + 1);
          // &begin is an identifier named begin.
          if (i == 0 || line[i - 1] != '&') {
            // An ordinary identifier comes back as kPlain, which Runs drops, so no separate test
            // is needed. After '&' the lookup is skipped, but i still passes the whole word.
            runs.Add(i, end, words_.KindOf(line.substr(i, end - i)));
          }
          i = end;
          break;
        }
        case Starts::kDigit:
          // A number ends at a word's edge: 12abc is no number.
          i = ScanDecimalOrWord(line, i, runs);
          break;
        case Starts::kSlash:
          if (next() == '/') {
            // Runs to the line's end and leaves the mode at kCode, so the next line starts in
            // code.
            runs.Add(i, size, TokenKind::kComment);
            return;
          }
          ++i;
          break;
        case Starts::kBrace:
          // The mode is set before the call because CloseOpen reads from it both the closing mark
          // and the kind of run.
          state_.mode = next() == '$' ? kBraceDirective : kBraceComment;
          i = CloseOpen(line, i, runs, 1);
          break;
        case Starts::kParen:
          if (next() != '*') {
            ++i;
            break;
          }
          // The length is checked first, since "(*" may be the last two bytes of the line.
          state_.mode =
              i + 2 < size && line[i + 2] == '$' ? kParenDirective : kParenComment;
          // Skipping both opening bytes keeps the '*' from serving twice: "(*)" opens a comment
          // and does not close it.
          i = CloseOpen(line, i, runs, 2);
          break;
        case Starts::kQuote: {
          // A doubled quote needs no case of its own: 'it''s' gives runs 0 to 4 and 4 to 7, which
          // touch and are joined by Runs into one string. Without a closing quote the string takes
          // the rest of the line, and no state is kept.
          const std::size_t end = line.find('\'', i + 1);
          const std::size_t stop = end == std::string_view::npos ? size : end + 1;
          runs.Add(i, stop, TokenKind::kString);
          i = stop;
          break;
        }
        case Starts::kCharCode: {
          std::size_t j = i + 1;
          const bool hex = j < size && line[j] == '$';
          if (hex) {
            ++j;
            while (j < size && IsHexDigit(at(j))) ++j;
          } else {
            while (j < size && IsDigit(at(j))) ++j;
          }
          // At least one digit must follow the '#' or "#$": #$0D ends at i + 4, past i + 2, and is
          // a string run. It joins a quoted string that touches it, so 'a'#13'b' becomes one run.
          if (j > i + (hex ? 2 : 1)) {
            runs.Add(i, j, TokenKind::kString);
            i = j;
          } else {
            // Steps over the '#' alone, so that whatever follows, even a '$', is judged afresh on
            // the next turn.
            ++i;
          }
          break;
        }
        case Starts::kHexNumber: {
          std::size_t j = i + 1;
          while (j < size && IsHexDigit(at(j))) ++j;
          runs.Add(i, j, TokenKind::kNumber);
          // Since j starts at i + 1, even a '$' without digits moves the scan forward.
          i = j > i + 1 ? j : i + 1;
          break;
        }
      }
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
    // Each form looks for its own mark alone, so "*)" inside braces and '}' inside "(* *)" are
    // ordinary comment text. With `opening` 0, on a continued line, the search includes the very
    // first byte.
    const std::size_t end = brace ? line.find('}', from) : line.find("*)", from);
    const TokenKind kind = directive ? TokenKind::kPreprocessor : TokenKind::kComment;
    if (end == std::string_view::npos) {
      // The mode is left as it is, and that is how the next line learns that it begins inside the
      // comment.
      runs.Add(begin, line.size(), kind);
      return line.size();
    }
    const std::size_t stop = end + (brace ? 1 : 2);
    runs.Add(begin, stop, kind);
    // Reset after `kind` and `stop` have been worked out from the old mode; LexLine then goes on
    // in code on the same line.
    state_.mode = kCode;
    return stop;
  }

  // Refers to the one static table, which lookups just read, so lexers on several threads can
  // share it.
  const WordSet& words_ = Words();
};

}  // namespace

std::unique_ptr<Lexer> MakePascalLexer() { return std::make_unique<PascalLexer>(); }

}  // namespace vekpage
