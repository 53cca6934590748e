// XML, and HTML on top of it. The state between lines: a comment (depth: how
// deeply nested), or a tag or declaration whose attributes go on, perhaps
// inside a quoted value (word: its quote); in HTML also the body of a
// <script> (our JavaScript lexer's state beside ours) or of a <style>
// (depth: inside its { }; word "*": inside a /* comment).

#include "lexer/xml_lexer.h"

#include "lexer/c_family_lexer.h"
#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

enum Mode : std::uint32_t {
  kText = 0,
  kComment,      // <!-- ... -->
  kTag,          // <name ... >
  kDeclaration,  // <?xml ... ?> or <!DOCTYPE ... >
  kScript,       // HTML: a <script>'s body, to its </script>
  kStyle,        // HTML: a <style>'s body, to its </style>
};

// In kTag: the body that follows the tag once its > is reached.
constexpr std::uint32_t kScriptTag = 1;
constexpr std::uint32_t kStyleTag = 2;

unsigned char LowerByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

// Whether `text` is `lower` (lower-case ASCII) in any letter case.
bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (LowerByte(text[i]) != static_cast<unsigned char>(lower[i])) return false;
  }
  return true;
}

// Where `lower` (lower-case ASCII) is found in `line` from `from` in any
// letter case; npos when it is not.
std::size_t FindIgnoringCase(std::string_view line, std::size_t from,
                             std::string_view lower) {
  for (std::size_t i = from; i + lower.size() <= line.size(); ++i) {
    if (EqualsIgnoringCase(line.substr(i, lower.size()), lower)) return i;
  }
  return std::string_view::npos;
}

// An HTML lexer's state: its own, and inside a <script> the JavaScript
// lexer's.
class HtmlStateData : public LexerState::Data {
 public:
  HtmlStateData(OwnState own, LexerState script)
      : own_(std::move(own)), script_(std::move(script)) {}

  bool SameAs(const Data& other) const override {
    const auto* html = dynamic_cast<const HtmlStateData*>(&other);
    return html != nullptr && html->own_ == own_ && html->script_.SameAs(script_);
  }

  const OwnState& own() const { return own_; }
  const LexerState& script() const { return script_; }

 private:
  OwnState own_;
  LexerState script_;
};

bool IsNameByte(char c) {
  return IsWordByte(static_cast<unsigned char>(c)) || c == ':' || c == '.' || c == '-';
}

class XmlLexer : public OwnLexer {
 public:
  // With `html`, a <script>'s body is lexed as JavaScript and a <style>'s as
  // a style sheet.
  explicit XmlLexer(bool html = false)
      : script_(html ? MakeJavaScriptLexer() : nullptr) {}

  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<XmlLexer>(script_ != nullptr);
  }

  void Restart() override {
    OwnLexer::Restart();
    if (script_) script_->Restart();
  }

  LexerState SaveState() const override {
    if (!script_) return OwnLexer::SaveState();
    if (state_.AtStart()) return {};
    return LexerState(std::make_shared<HtmlStateData>(
        state_, state_.mode == kScript ? script_->SaveState() : LexerState()));
  }

  void RestoreState(const LexerState& state) override {
    if (!script_) {
      OwnLexer::RestoreState(state);
      return;
    }
    const auto* html = dynamic_cast<const HtmlStateData*>(state.data());
    state_ = html != nullptr ? html->own() : OwnState();
    if (html != nullptr && state_.mode == kScript) {
      script_->RestoreState(html->script());
    } else {
      script_->Restart();
    }
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    std::size_t i = 0;
    if (state_.mode == kComment) i = Comment(line, 0, 0, runs);
    if (state_.mode == kTag || state_.mode == kDeclaration) i = Inside(line, 0, runs);
    if (state_.mode == kScript || state_.mode == kStyle) i = Body(line, i, runs);
    while (i < size) {
      const char c = line[i];
      if (c == '<') {
        if (line.substr(i, 4) == "<!--") {
          state_ = {kComment, 1, {}};
          i = Comment(line, i, 4, runs);
          continue;
        }
        if (line.substr(i, 5) == "<?xml") {
          state_ = {kDeclaration, 0, {}};
          runs.Add(i, i + 5, TokenKind::kPreprocessor);
          i = Inside(line, i + 5, runs);
          continue;
        }
        if (i + 2 < size && line[i + 1] == '!' &&
            IsLetter(static_cast<unsigned char>(line[i + 2]))) {
          std::size_t end = i + 2;
          while (end < size && IsLetter(static_cast<unsigned char>(line[end]))) ++end;
          state_ = {kDeclaration, 0, {}};
          runs.Add(i, end, TokenKind::kPreprocessor);
          i = Inside(line, end, runs);
          continue;
        }
        std::size_t name = i + 1;
        if (name < size && line[name] == '/') ++name;
        if (name < size && IsLetter(static_cast<unsigned char>(line[name]))) {
          std::size_t end = name + 1;
          while (end < size && IsNameByte(line[end])) ++end;
          std::uint32_t body = 0;
          if (script_ && name == i + 1) {
            const std::string_view tag = line.substr(name, end - name);
            if (EqualsIgnoringCase(tag, "script")) body = kScriptTag;
            if (EqualsIgnoringCase(tag, "style")) body = kStyleTag;
          }
          state_ = {kTag, body, {}};
          runs.Add(i, end, TokenKind::kKeyword);
          i = Inside(line, end, runs);
          if (state_.mode == kScript || state_.mode == kStyle) i = Body(line, i, runs);
          continue;
        }
      }
      if (c == '&') {
        std::size_t end = i + 1;
        while (end < size && (IsLetter(static_cast<unsigned char>(line[end])) ||
                              IsDigit(static_cast<unsigned char>(line[end])))) {
          ++end;
        }
        if (end > i + 1 && end < size && line[end] == ';') {
          runs.Add(i, end + 1, TokenKind::kPreprocessor);
          i = end + 1;
          continue;
        }
      }
      ++i;
    }
  }

 private:
  // A comment from `begin` (its opening of `opening` bytes there) to its
  // end; comments nest.
  std::size_t Comment(std::string_view line, std::size_t begin, std::size_t opening,
                      Runs& runs) {
    std::size_t i = begin + opening;
    while (i < line.size()) {
      if (line.substr(i, 4) == "<!--") {
        ++state_.depth;
        i += 4;
        continue;
      }
      if (line.substr(i, 3) == "-->") {
        i += 3;
        if (--state_.depth == 0) {
          state_ = OwnState();
          runs.Add(begin, i, TokenKind::kComment);
          return i;
        }
        continue;
      }
      ++i;
    }
    runs.Add(begin, line.size(), TokenKind::kComment);
    return line.size();
  }

  // The attributes of the open tag or declaration from `i`, to its > (a
  // tag's /> or >, a declaration's ?> or >). Returns where text goes on.
  std::size_t Inside(std::string_view line, std::size_t i, Runs& runs) {
    const TokenKind end_kind =
        state_.mode == kTag ? TokenKind::kKeyword : TokenKind::kPreprocessor;
    const std::size_t size = line.size();
    if (!state_.word.empty()) {
      i = Quoted(line, i, i, state_.word[0], runs);
      if (!state_.word.empty()) return size;
    }
    while (i < size) {
      const char c = line[i];
      if (c == '>' || ((c == '/' || c == '?') && i + 1 < size && line[i + 1] == '>')) {
        const std::size_t end = c == '>' ? i + 1 : i + 2;
        runs.Add(i, end, end_kind);
        const std::uint32_t body = state_.mode == kTag ? state_.depth : 0;
        state_ = OwnState();
        // A <script> or <style> tag's > opens its body, whatever came before.
        if (body == kScriptTag) {
          state_.mode = kScript;
          script_->Restart();
        } else if (body == kStyleTag) {
          state_.mode = kStyle;
        }
        return end;
      }
      if (c == '"' || c == '\'') {
        i = Quoted(line, i, i + 1, c, runs);
        if (!state_.word.empty()) return size;
        continue;
      }
      if (IsBlank(static_cast<unsigned char>(c)) || c == '=') {
        ++i;
        continue;
      }
      // A name, or a value without quotes after =.
      std::size_t end = i;
      while (end < size && !IsBlank(static_cast<unsigned char>(line[end])) &&
             line[end] != '=' && line[end] != '>' && line[end] != '"' &&
             line[end] != '\'' &&
             !(line[end] == '/' && end + 1 < size && line[end + 1] == '>')) {
        ++end;
      }
      if (end == i) {
        ++i;
        continue;
      }
      std::size_t before = i;
      while (before > 0 && IsBlank(static_cast<unsigned char>(line[before - 1])))
        --before;
      const bool value = before > 0 && line[before - 1] == '=';
      runs.Add(i, end, value ? TokenKind::kString : TokenKind::kType);
      i = end;
    }
    return size;
  }

  // The body of a <script> or <style> from `i`, to its closing tag (which
  // ends it wherever it stands, in a string or a comment too). Returns where
  // the markup goes on.
  std::size_t Body(std::string_view line, std::size_t i, Runs& runs) {
    const bool script = state_.mode == kScript;
    const std::string_view closing = script ? "</script>" : "</style>";
    const std::size_t close = FindIgnoringCase(line, i, closing);
    const std::size_t end = close == std::string_view::npos ? line.size() : close;
    if (script) {
      script_->LexLine(line.substr(i, end - i), inner_);
      for (const Token& token : inner_) runs.Add(i + token.begin, i + token.end, token.kind);
    } else {
      StyleSheet(line, i, end, runs);
    }
    if (close == std::string_view::npos) return line.size();
    runs.Add(close, close + closing.size(), TokenKind::kKeyword);
    state_ = OwnState();
    if (script) script_->Restart();
    return close + closing.size();
  }

  // A style sheet's text [i, end): comments (/* */ over lines, and // to the
  // line's end), and within { } a #word (a colour) as a string; selectors,
  // properties and values are plain.
  void StyleSheet(std::string_view line, std::size_t i, std::size_t end, Runs& runs) {
    if (!state_.word.empty()) {
      const std::size_t close = line.substr(0, end).find("*/", i);
      if (close == std::string_view::npos) {
        runs.Add(i, end, TokenKind::kComment);
        return;
      }
      runs.Add(i, close + 2, TokenKind::kComment);
      state_.word.clear();
      i = close + 2;
    }
    while (i < end) {
      const char c = line[i];
      if (c == '/' && i + 1 < end && line[i + 1] == '*') {
        const std::size_t close = line.substr(0, end).find("*/", i + 2);
        if (close == std::string_view::npos) {
          runs.Add(i, end, TokenKind::kComment);
          state_.word.assign(1, '*');
          return;
        }
        runs.Add(i, close + 2, TokenKind::kComment);
        i = close + 2;
        continue;
      }
      if (c == '/' && i + 1 < end && line[i + 1] == '/') {
        runs.Add(i, end, TokenKind::kComment);
        return;
      }
      if (c == '{') state_.depth = 1;
      if (c == '}') state_.depth = 0;
      if (c == '#' && state_.depth == 1) {
        std::size_t word = i + 1;
        while (word < end && IsWordByte(static_cast<unsigned char>(line[word]))) ++word;
        if (word > i + 1) {
          runs.Add(i, word, TokenKind::kString);
          i = word;
          continue;
        }
      }
      ++i;
    }
  }

  // A quoted value whose run begins at `begin`, read from `i`, ended by
  // `quote`; its quote stays in state_.word while it runs over lines.
  std::size_t Quoted(std::string_view line, std::size_t begin, std::size_t i, char quote,
                     Runs& runs) {
    const std::size_t size = line.size();
    while (i < size && line[i] != quote) i += line[i] == '\\' ? 2 : 1;
    if (i >= size) {
      runs.Add(begin, size, TokenKind::kString);
      state_.word.assign(1, quote);
      return size;
    }
    runs.Add(begin, i + 1, TokenKind::kString);
    state_.word.clear();
    return i + 1;
  }

  std::unique_ptr<Lexer> script_;  // HTML's JavaScript; null for XML
  std::vector<Token> inner_;       // its runs of a body's piece, reused
};

}  // namespace

std::unique_ptr<Lexer> MakeXmlLexer() { return std::make_unique<XmlLexer>(); }

std::unique_ptr<Lexer> MakeHtmlLexer() { return std::make_unique<XmlLexer>(/*html=*/true); }

}  // namespace vekpage
