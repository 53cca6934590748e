#ifndef VEKPAGE_LEXER_FAKE_LEXER_H_
#define VEKPAGE_LEXER_FAKE_LEXER_H_

#include <memory>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace vekpage {

// A lexer for tests of the page, with rules small enough to predict by eye:
//   { ... }     a comment, which may run over any number of lines
//   '...'       a string, ended by the next ' on the line
//   #...        a preprocessor line, when # is the line's first byte
//   digits      a number
//   2+ capitals a keyword (BEGIN, END)
// Everything else is plain. `lexed_lines` counts the lines it has lexed, so
// that a test can see which lines a pass lexes.
class FakeLexer : public Lexer {
 public:
  FakeLexer() = default;
  explicit FakeLexer(std::shared_ptr<int> lexed_lines)
      : lexed_lines_(std::move(lexed_lines)) {}

  void Restart() override { in_comment_ = false; }
  LexerState SaveState() const override {
    if (!in_comment_) return {};
    return LexerState(std::make_shared<State>());
  }
  void RestoreState(const LexerState& state) override {
    in_comment_ = dynamic_cast<const State*>(state.data()) != nullptr;
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    tokens.clear();
    if (lexed_lines_) ++*lexed_lines_;
    std::size_t i = 0;
    const auto add = [&tokens](std::size_t begin, std::size_t end, TokenKind kind) {
      if (end > begin) {
        tokens.push_back(
            {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), kind});
      }
    };
    if (!in_comment_ && !line.empty() && line[0] == '#') {
      add(0, line.size(), TokenKind::kPreprocessor);
      return;
    }
    while (i < line.size()) {
      const std::size_t begin = i;
      if (in_comment_ || line[i] == '{') {
        const std::size_t close = line.find('}', in_comment_ ? i : i + 1);
        in_comment_ = close == std::string_view::npos;
        i = in_comment_ ? line.size() : close + 1;
        add(begin, i, TokenKind::kComment);
      } else if (line[i] == '\'') {
        const std::size_t close = line.find('\'', i + 1);
        i = close == std::string_view::npos ? line.size() : close + 1;
        add(begin, i, TokenKind::kString);
      } else if (line[i] >= '0' && line[i] <= '9') {
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        add(begin, i, TokenKind::kNumber);
      } else if (line[i] >= 'A' && line[i] <= 'Z') {
        while (i < line.size() && line[i] >= 'A' && line[i] <= 'Z') ++i;
        if (i - begin >= 2) add(begin, i, TokenKind::kKeyword);
      } else {
        ++i;
      }
    }
  }

  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<FakeLexer>(lexed_lines_);
  }
  bool LexesInParallel() const override { return false; }

 private:
  struct State : LexerState::Data {
    bool SameAs(const Data& other) const override {
      return dynamic_cast<const State*>(&other) != nullptr;
    }
  };

  bool in_comment_ = false;
  std::shared_ptr<int> lexed_lines_;
};

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_FAKE_LEXER_H_
