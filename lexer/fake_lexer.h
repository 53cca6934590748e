#ifndef VEKPAGE_LEXER_FAKE_LEXER_H_
#define VEKPAGE_LEXER_FAKE_LEXER_H_

#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "lexer/lexer.h"

namespace vekpage {

// A lexer for tests of the page, with rules small enough to predict by eye:
//   { ... }     a comment, which may run over any number of lines
//   '...'       a string, ended by the next ' on the line
//   #...        a preprocessor line, when # is the line's first byte
//   digits      a number
//   2+ capitals a keyword (BEGIN, END)
// Everything else is plain. A log counts the lines lexed, and those lexed on
// another thread than the one that made the log, so that a test can see
// which lines a pass lexes, and where. With `parallel`, LexesInParallel is
// true; with `quick`, LexesQuickly.
struct FakeLexerLog {
  std::mutex mutex;
  std::thread::id owner = std::this_thread::get_id();
  int lines = 0;
  int lines_elsewhere = 0;
};

class FakeLexer : public Lexer {
 public:
  FakeLexer() = default;
  explicit FakeLexer(std::shared_ptr<FakeLexerLog> log, bool parallel = false,
                     bool quick = false)
      : log_(std::move(log)), parallel_(parallel), quick_(quick) {}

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
    if (log_) {
      std::lock_guard lock(log_->mutex);
      ++log_->lines;
      if (std::this_thread::get_id() != log_->owner) ++log_->lines_elsewhere;
    }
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
    return std::make_unique<FakeLexer>(log_, parallel_, quick_);
  }
  bool LexesInParallel() const override { return parallel_; }
  bool LexesQuickly() const override { return quick_; }

 private:
  struct State : LexerState::Data {
    bool SameAs(const Data& other) const override {
      return dynamic_cast<const State*>(&other) != nullptr;
    }
  };

  bool in_comment_ = false;
  std::shared_ptr<FakeLexerLog> log_;
  bool parallel_ = false;
  bool quick_ = false;
};

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_FAKE_LEXER_H_
