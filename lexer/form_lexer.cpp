// Form files' text. The state between lines is whether a { } block of binary
// data is open; everything else ends with its line.

#include "lexer/form_lexer.h"

#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

// The one mode other than the start's: a { has been met and its } has not. LexLine sets it, Data
// takes it back, and it is what carries a block from one line to the next.
constexpr std::uint32_t kInData = 1;

// The words are listed in lower case, yet True in a form must match true, so the lookup sets
// letter case aside. The set is built once, on the first call, and shared by the lexers of every
// thread.
const WordSet& Keywords() {
  static const WordSet words(
      {"object", "inherited", "inline", "end", "item", "true", "false"}, true);
  return words;
}

class FormLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<FormLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    std::size_t i = 0;
    // A block still open from the line before goes on here. Its indentation stays plain, and what
    // follows a } on this line is lexed by the loop below.
    if (state_.mode == kInData) i = Data(line, SkipBlanks(line, 0), runs);
    while (i < size) {
      const char c = line[i];
      const auto u = static_cast<unsigned char>(c);
      if (c == '{') {
        // Set before the call, because Data clears it on finding the } on this same line; set
        // afterwards, it would leave a closed block open.
        state_.mode = kInData;
        i = Data(line, i, runs);
        continue;
      }
      if (c == '\'') {
        const std::size_t end = line.find('\'', i + 1);
        const std::size_t stop = end == std::string_view::npos ? size : end + 1;
        // A doubled quote needs no case of its own: 'It''s mine' is read as 'It' and then 's
        // mine', which touch and so make one run. A string left open ends with the line.
        runs.Add(i, stop, TokenKind::kString);
        i = stop;
        continue;
      }
      if (c == '#' && i + 1 < size && IsDigit(static_cast<unsigned char>(line[i + 1]))) {
        std::size_t j = i + 1;
        while (j < size && IsDigit(static_cast<unsigned char>(line[j]))) ++j;
        runs.Add(i, j, TokenKind::kString);
        i = j;
        continue;
      }
      if (IsDigit(u) || (c == '-' && i + 1 < size &&
                         IsDigit(static_cast<unsigned char>(line[i + 1])))) {
        const std::size_t end = NumberEnd(line, c == '-' ? i + 1 : i);
        runs.Add(i, end, TokenKind::kNumber);
        i = end;
        continue;
      }
      if (IsWordByte(u)) {
        const std::size_t end = WordEnd(line, i);
        // A property named like a keyword (Item.End = 1, Inline = True) is a
        // property.
        const std::size_t after = SkipBlanks(line, end);
        // In end> neither a dot nor an = is near, so end stays a keyword there.
        const bool property = (i > 0 && line[i - 1] == '.') ||
                              (end < size && line[end] == '.') ||
                              (after < size && line[after] == '=');
        if (!property && Keywords().Contains(line.substr(i, end - i))) {
          runs.Add(i, end, TokenKind::kKeyword);
        }
        i = end;
        continue;
      }
      ++i;
    }
  }

 private:
  // Binary data from `begin` to its } or the line's end.
  std::size_t Data(std::string_view line, std::size_t begin, Runs& runs) {
    // The braces belong to the run: in "    89504E47}" begin is 4 and the } is at 12, so the run
    // is [4, 13) and lexing goes on from 13.
    const std::size_t end = line.find('}', begin);
    if (end == std::string_view::npos) {
      runs.Add(begin, line.size(), TokenKind::kNumber);
      return line.size();
    }
    runs.Add(begin, end + 1, TokenKind::kNumber);
    state_ = OwnState();
    return end + 1;
  }
};

}  // namespace

std::unique_ptr<Lexer> MakeFormLexer() { return std::make_unique<FormLexer>(); }

}  // namespace vekpage
