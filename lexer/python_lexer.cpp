// Python. The state between lines is the string or docstring that is open.
// A raw string lexes as any other: its backslash still keeps a quote from
// ending it, and goes on with the next line at a line's end.

#include "lexer/python_lexer.h"

#include <array>
#include <cstdint>

#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

enum Mode : std::uint32_t {
  kCode = 0,
  kDocSingle,     // a docstring in '''
  kDocDouble,     // a docstring in """
  kTripleSingle,  // a string in '''
  kTripleDouble,  // a string in """
  kSingle,        // a string in ' continued by a backslash
  kDouble,        // a string in " continued by a backslash
};

const WordSet& Keywords() {
  static const WordSet words(
      {"and",      "as",    "assert", "async", "await", "break",  "class",
       "continue", "def",   "del",    "elif",  "else",  "except", "exec",
       "finally",  "for",   "global", "if",    "in",    "is",     "lambda",
       "nonlocal", "not",   "or",     "pass",  "print", "raise",  "return",
       "try",      "while", "with",   "yield", "None",  "True",   "False"});
  return words;
}

// import and from (preprocessor) and the keywords in one table: a word is
// looked up once.
const WordSet& Words() {
  static const WordSet directives{"import", "from"};
  static const WordSet words = WordSet::OfKinds(
      {{&directives, TokenKind::kPreprocessor}, {&Keywords(), TokenKind::kKeyword}});
  return words;
}

bool IsQuote(char c) { return c == '\'' || c == '"'; }

// What a byte may begin in code.
enum class Starts : std::uint8_t {
  kNothing,  // punctuation, blanks: plain
  kWord,     // a name, a keyword, or a string's prefix
  kDigit,
  kPoint,  // .5
  kQuote,
  kComment,
};

constexpr std::array<Starts, 256> kStarts = [] {
  auto starts = ByteTable(Starts::kNothing, Starts::kWord, Starts::kDigit);
  starts['.'] = Starts::kPoint;
  starts['\''] = Starts::kQuote;
  starts['"'] = Starts::kQuote;
  starts['#'] = Starts::kComment;
  return starts;
}();

// True when line[i, end) is a string prefix (r, b, f, u, rb, br, fr, rf in
// any case) right before a quote.
bool PrefixBeforeQuote(std::string_view line, std::size_t i, std::size_t end) {
  if (end >= line.size() || !IsQuote(line[end]) || end - i > 2) return false;
  for (std::size_t k = i; k < end; ++k) {
    const char c = static_cast<char>(line[k] | 0x20);
    if (c != 'r' && c != 'b' && c != 'f' && c != 'u') return false;
  }
  return true;
}

class PythonLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<PythonLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    std::size_t i = 0;
    if (state_.mode != kCode) {
      i = GoOn(line, 0, runs);
    } else if (const std::size_t first = SkipBlanks(line, 0); first < size) {
      if (IsTriple(line, first)) {
        // A docstring, its blanks before it included.
        state_ = {line[first] == '\'' ? kDocSingle : kDocDouble, 0, {}};
        runs.Add(0, first, TokenKind::kComment);
        i = GoOn(line, first, runs, 3);
      } else if (IsQuote(line[first]) && IsLoneString(line, first)) {
        runs.Add(0, size, TokenKind::kComment);
        return;
      }
    }
    while (i < size) {
      const auto u = static_cast<unsigned char>(line[i]);
      switch (kStarts[u]) {
        case Starts::kNothing:
          ++i;
          while (i < size &&
                 kStarts[static_cast<unsigned char>(line[i])] == Starts::kNothing)
            ++i;
          break;
        case Starts::kComment:
          runs.Add(i, size, TokenKind::kComment);
          return;
        case Starts::kQuote:
          i = OpenString(line, i, runs);
          break;
        case Starts::kPoint:
          // .5 is a number, x.5 no.
          if (i + 1 < size && IsDigit(static_cast<unsigned char>(line[i + 1])) &&
              (i == 0 || !IsWordByte(static_cast<unsigned char>(line[i - 1])))) {
            const std::size_t end = NumberEnd(line, i + 1);
            runs.Add(i + 1, end, TokenKind::kNumber);
            i = end;
          } else {
            ++i;
          }
          break;
        case Starts::kDigit: {
          const std::size_t end = NumberEnd(line, i);
          runs.Add(i, end, TokenKind::kNumber);
          i = end;
          break;
        }
        case Starts::kWord: {
          const std::size_t end = WordEnd(line, i + 1);
          if (PrefixBeforeQuote(line, i, end)) {
            // The prefix stays plain, as the library has it.
            i = OpenString(line, end, runs);
            break;
          }
          runs.Add(i, end, words_.KindOf(line.substr(i, end - i)));
          i = end;
          break;
        }
      }
    }
  }

 private:
  static bool IsTriple(std::string_view line, std::size_t i) {
    return i + 2 < line.size() && IsQuote(line[i]) && line[i + 1] == line[i] &&
           line[i + 2] == line[i];
  }

  // A line that is one string in ' or " alone, with blanks around it.
  static bool IsLoneString(std::string_view line, std::size_t i) {
    const char quote = line[i];
    std::size_t k = i + 1;
    while (k < line.size() && line[k] != quote) k += line[k] == '\\' ? 2 : 1;
    if (k >= line.size()) return false;
    return SkipBlanks(line, k + 1) == line.size();
  }

  // A string whose quote is at `quote`.
  std::size_t OpenString(std::string_view line, std::size_t quote, Runs& runs) {
    std::size_t begin = quote;
    if (IsTriple(line, quote)) {
      // The library's run of a triple-quoted string takes the blanks before it.
      while (begin > 0 && IsBlank(static_cast<unsigned char>(line[begin - 1]))) --begin;
      state_ = {line[quote] == '\'' ? kTripleSingle : kTripleDouble, 0, {}};
      runs.Add(begin, quote, TokenKind::kString);
      return GoOn(line, quote, runs, 3);
    }
    state_ = {line[quote] == '\'' ? kSingle : kDouble, 0, {}};
    return GoOn(line, quote, runs, 1);
  }

  // The open string or docstring from `begin` (its opening quotes, of
  // `opening` bytes, there when it opens on this line) to its end; the state
  // goes back to code when it ends. Returns where the code goes on.
  std::size_t GoOn(std::string_view line, std::size_t begin, Runs& runs,
                   std::size_t opening = 0) {
    const Mode mode = static_cast<Mode>(state_.mode);
    const char quote =
        mode == kDocSingle || mode == kTripleSingle || mode == kSingle ? '\'' : '"';
    const bool triple = mode != kSingle && mode != kDouble;
    const TokenKind kind = mode == kDocSingle || mode == kDocDouble ? TokenKind::kComment
                                                                    : TokenKind::kString;
    const std::size_t size = line.size();
    std::size_t i = begin + opening;
    while (i < size) {
      if (line[i] == '\\') {
        if (i + 1 == size) {
          runs.Add(begin, size, kind);
          return size;  // the string goes on with the next line
        }
        i += 2;
        continue;
      }
      if (line[i] == quote && (!triple || IsTriple(line, i))) {
        const std::size_t end = i + (triple ? 3 : 1);
        runs.Add(begin, end, kind);
        state_ = OwnState();
        return end;
      }
      ++i;
    }
    runs.Add(begin, size, kind);
    // A string in ' or " that no backslash continues ends with its line.
    if (!triple) state_ = OwnState();
    return size;
  }

  const WordSet& words_ = Words();
};

}  // namespace

std::unique_ptr<Lexer> MakePythonLexer() { return std::make_unique<PythonLexer>(); }

}  // namespace vekpage
