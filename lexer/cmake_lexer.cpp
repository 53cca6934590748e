// CMake. The state between lines is the bracket comment, bracket argument or
// quoted argument that is open; depth counts the = of a bracket ([==[).

#include "lexer/lexer_scan.h"
#include "lexer/make_lexer.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

// kCode has to stay the mode of a default OwnState, because GoOn returns to code by assigning one.
enum Mode : std::uint32_t {
  kCode = 0,
  kBracketComment,   // #[[ ... ]]
  kBracketArgument,  // [[ ... ]]
  kQuoted,           // "..."
};

// The = of a bracket that opens at `i` ("[", "="..., "["); -1 when none does.
int BracketLevel(std::string_view line, std::size_t i) {
  // The first test allows `i` at the end of the line, which happens when a # is the last byte.
  if (i >= line.size() || line[i] != '[') return -1;
  std::size_t k = i + 1;
  while (k < line.size() && line[k] == '=') ++k;
  if (k >= line.size() || line[k] != '[') return -1;
  // For "[==[" at 0, k stops at 3 and the level is 2; "[[" gives 0, so 0 is a real level and only
  // -1 means no bracket.
  return static_cast<int>(k - i - 1);
}

class CMakeLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<CMakeLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    std::size_t i = 0;
    // A construct left open by an earlier line comes first. It has no opening bytes here, hence
    // the 0, and scanning resumes where it closes or stops at the line's end.
    if (state_.mode != kCode) i = GoOn(line, 0, 0, runs);
    while (i < size) {
      const char c = line[i];
      const auto u = static_cast<unsigned char>(c);
      if (c == '#') {
        const int level = BracketLevel(line, i + 1);
        if (level >= 0) {
          // GoOn reads the mode and depth from state_, so they are set before the call.
          state_ = {kBracketComment, static_cast<std::uint32_t>(level), {}};
          // The opening is the #, two brackets and the = between them: 4 bytes for "#[=[" at level
          // 1.
          i = GoOn(line, i, static_cast<std::size_t>(level) + 3, runs);
          continue;
        }
        runs.Add(i, size, TokenKind::kComment);
        return;
      }
      if (c == '[') {
        const int level = BracketLevel(line, i);
        if (level >= 0) {
          state_ = {kBracketArgument, static_cast<std::uint32_t>(level), {}};
          i = GoOn(line, i, static_cast<std::size_t>(level) + 2, runs);
          continue;
        }
      }
      if (c == '"') {
        state_ = {kQuoted, 0, {}};
        i = GoOn(line, i, 1, runs);
        continue;
      }
      if (c == '\\') {
        // The escaped byte is skipped too, so \" opens no string and \# no comment. After a last
        // backslash i is size + 1, which the loop's test still ends on.
        i += 2;
        continue;
      }
      if (IsWordByte(u)) {
        const std::size_t end = WordEnd(line, i);
        // A word after one of these bytes belongs to something longer, as name does in ${name},
        // and gets no run.
        const bool inside = i > 0 && (line[i - 1] == '{' || line[i - 1] == '$' ||
                                      line[i - 1] == '.' || line[i - 1] == '-');
        if (IsDigit(u)) {
          std::size_t number = i;
          // A dot counts only with a digit after it: "3.16.1" is one number, while "3.16." ends
          // before its last dot.
          while (number < size &&
                 (IsDigit(static_cast<unsigned char>(line[number])) ||
                  (line[number] == '.' && number + 1 < size &&
                   IsDigit(static_cast<unsigned char>(line[number + 1]))))) {
            ++number;
          }
          if (!inside &&
              (number == size || !IsWordByte(static_cast<unsigned char>(line[number])))) {
            runs.Add(i, number, TokenKind::kNumber);
            i = number;
            continue;
          }
        } else if (!inside) {
          // A command: its name before (.
          const std::size_t after = SkipBlanks(line, end);
          if (after < size && line[after] == '(') runs.Add(i, end, TokenKind::kKeyword);
        }
        i = end;
        continue;
      }
      ++i;
    }
  }

 private:
  // The construct of state_ from `begin` (its opening of `opening` bytes
  // there when it opens on this line) to its end; back to code when it ends.
  std::size_t GoOn(std::string_view line, std::size_t begin, std::size_t opening,
                   Runs& runs) {
    const TokenKind kind =
        state_.mode == kBracketComment ? TokenKind::kComment : TokenKind::kString;
    const std::size_t size = line.size();
    std::size_t end = std::string_view::npos;
    if (state_.mode == kQuoted) {
      // Starting past the opening quote keeps it from being taken for the closing one.
      std::size_t k = begin + opening;
      while (k < size && line[k] != '"') k += line[k] == '\\' ? 2 : 1;
      if (k < size) end = k + 1;
    } else {
      // Only a bracket with as many = closes: at depth 1 that is "]=]", and a "]]" inside is
      // passed over.
      const std::string close = "]" + std::string(state_.depth, '=') + "]";
      const std::size_t at = line.find(close, begin + opening);
      if (at != std::string_view::npos) end = at + close.size();
    }
    // With no end found, state_ stays as it is, so the next LexLine goes on inside the construct.
    if (end == std::string_view::npos) {
      runs.Add(begin, size, kind);
      return size;
    }
    runs.Add(begin, end, kind);
    state_ = OwnState();
    return end;
  }
};

}  // namespace

std::unique_ptr<Lexer> MakeCMakeLexer() { return std::make_unique<CMakeLexer>(); }

}  // namespace vekpage
