#ifndef VEKPAGE_LEXER_LEXER_CLASSES_H_
#define VEKPAGE_LEXER_LEXER_CLASSES_H_

// For tests: a lexer's classes drawn under the text, one letter per byte, so
// that an expectation reads as the lines it is about.

#include <string>
#include <string_view>
#include <vector>

#include "lexer/lexer.h"

namespace vekpage {

// The letter of a kind: ' ' plain, k keyword, t type, c comment, s string,
// n number, p preprocessor, + inserted, - deleted, h hunk header, f file
// header.
inline char ClassLetter(TokenKind kind) {
  switch (kind) {
    case TokenKind::kPlain:
      return ' ';
    case TokenKind::kKeyword:
      return 'k';
    case TokenKind::kType:
      return 't';
    case TokenKind::kComment:
      return 'c';
    case TokenKind::kString:
      return 's';
    case TokenKind::kNumber:
      return 'n';
    case TokenKind::kPreprocessor:
      return 'p';
    case TokenKind::kInserted:
      return '+';
    case TokenKind::kDeleted:
      return '-';
    case TokenKind::kHunkHeader:
      return 'h';
    case TokenKind::kFileHeader:
      return 'f';
  }
  return '?';
}

// The classes of one line's tokens, as long as the line, blanks at its end
// dropped.
inline std::string LineClasses(std::size_t size, const std::vector<Token>& tokens) {
  std::string classes(size, ' ');
  for (const Token& token : tokens) {
    for (std::uint32_t i = token.begin; i < token.end && i < size; ++i) {
      classes[i] = ClassLetter(token.kind);
    }
  }
  while (!classes.empty() && classes.back() == ' ') classes.pop_back();
  return classes;
}

// `text` lexed from the start of a file by `lexer`, line by line ("\n"
// ends a line), and shown as each line followed by its classes:
//   "x = 1 # one\n"
//   "    n ccccc\n"
// The tokens of every line are checked against LexLine's contract first:
// in order, not overlapping, not empty, not plain, joined; a broken one
// shows as "!" and its index in the classes' line.
inline std::string Annotated(Lexer& lexer, std::string_view text) {
  lexer.Restart();
  std::string out;
  std::vector<Token> tokens;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    lexer.LexLine(line, tokens);
    std::string classes = LineClasses(line.size(), tokens);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      const bool bad =
          t.begin >= t.end || t.end > line.size() || t.kind == TokenKind::kPlain ||
          (i > 0 && (tokens[i - 1].end > t.begin ||
                     (tokens[i - 1].end == t.begin && tokens[i - 1].kind == t.kind)));
      if (bad) classes += " !" + std::to_string(i);
    }
    out += line;
    out += '\n';
    out += classes;
    out += '\n';
  }
  return out;
}

// The text of an annotation as Annotated writes it: every other line, from
// the first. A test writes the expected annotation and lexes its text:
//   EXPECT_EQ(Annotated(lexer, TextOf(expected)), expected);
// Blanks at the end of a classes' line of `annotated` do not count (they are
// dropped from the expectation by Trimmed).
inline std::string TextOf(std::string_view annotated) {
  std::string text;
  bool is_text = true;
  while (!annotated.empty()) {
    const std::size_t end = annotated.find('\n');
    if (is_text) {
      text += annotated.substr(0, end);
      text += '\n';
    }
    is_text = !is_text;
    annotated =
        end == std::string_view::npos ? std::string_view() : annotated.substr(end + 1);
  }
  return text;
}

// `annotated` with the blanks at the end of its classes' lines dropped.
inline std::string Trimmed(std::string_view annotated) {
  std::string out;
  bool is_text = true;
  while (!annotated.empty()) {
    const std::size_t end = annotated.find('\n');
    std::string line(annotated.substr(0, end));
    if (!is_text) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
    }
    out += line;
    out += '\n';
    is_text = !is_text;
    annotated =
        end == std::string_view::npos ? std::string_view() : annotated.substr(end + 1);
  }
  return out;
}

}  // namespace vekpage

#endif  // VEKPAGE_LEXER_LEXER_CLASSES_H_
