// XML. The state between lines: a comment (depth: how deeply nested), or a
// tag or declaration whose attributes go on, perhaps inside a quoted value
// (word: its quote).

#include "lexer/xml_lexer.h"

#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

enum Mode : std::uint32_t {
  kText = 0,
  kComment,      // <!-- ... -->
  kTag,          // <name ... >
  kDeclaration,  // <?xml ... ?> or <!DOCTYPE ... >
};

bool IsNameByte(char c) {
  return IsWordByte(static_cast<unsigned char>(c)) || c == ':' || c == '.' || c == '-';
}

class XmlLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<XmlLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    std::size_t i = 0;
    if (state_.mode == kComment) i = Comment(line, 0, 0, runs);
    if (state_.mode == kTag || state_.mode == kDeclaration) i = Inside(line, 0, runs);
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
          state_ = {kTag, 0, {}};
          runs.Add(i, end, TokenKind::kKeyword);
          i = Inside(line, end, runs);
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
        state_ = OwnState();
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
};

}  // namespace

std::unique_ptr<Lexer> MakeXmlLexer() { return std::make_unique<XmlLexer>(); }

}  // namespace vekpage
