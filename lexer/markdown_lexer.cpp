// Markdown. The state between lines is the fenced code block that is open
// (word: its fence, ``` or ~~~ and longer) or the <!-- --> comment.

#include "lexer/markdown_lexer.h"

#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

// Going back to text is done by assigning a fresh OwnState(), so kText has to stay the mode that
// gives.
enum Mode : std::uint32_t { kText = 0, kFence, kComment };

// The fence that begins `line` after up to three blanks: three or more ` or
// ~; empty when none does.
std::string_view FenceOf(std::string_view line) {
  // A fourth blank is left for the test below to see, so a fence indented by four is none.
  std::size_t i = 0;
  while (i < 3 && i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || (line[i] != '`' && line[i] != '~')) return {};
  std::size_t end = i;
  while (end < line.size() && line[end] == line[i]) ++end;
  // The result is a view into `line`; LexLine subtracts the two data pointers to find the fence's
  // column.
  return end - i >= 3 ? line.substr(i, end - i) : std::string_view();
}

class MarkdownLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<MarkdownLexer>();
  }

  // An open fence or comment is continued first, then the forms that claim a whole line are tried,
  // and what remains goes to Inline.
  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    if (state_.mode == kFence) {
      runs.Add(0, size, TokenKind::kString);
      const std::string_view fence = FenceOf(line);
      // Closed by a fence of its byte at least as long, with nothing after.
      if (!fence.empty() && fence[0] == state_.word[0] &&
          fence.size() >= state_.word.size() &&
          SkipBlanks(line, static_cast<std::size_t>(fence.data() - line.data()) +
                               fence.size()) == size) {
        state_ = OwnState();
      }
      return;
    }
    std::size_t i = 0;
    if (state_.mode == kComment) {
      // The opening length is 0 because the <!-- stood on an earlier line.
      i = Comment(line, 0, 0, runs);
      // The mode tells whether the comment closed; the index cannot, being 0 for an empty line
      // inside it.
      if (state_.mode == kComment) return;
    }
    // After a comment that closed here i is at least 3, so the rest of the line is never taken for
    // a heading, fence or quote.
    if (i == 0) {
      if (const std::string_view fence = FenceOf(line); !fence.empty()) {
        runs.Add(0, size, TokenKind::kString);
        // Only the fence itself is kept, not the words after it: ````cpp stores ````, which a
        // later ``` is too short to close.
        state_ = {kFence, 0, std::string(fence)};
        return;
      }
      const std::size_t first = SkipBlanks(line, 0);
      if (first < size && first < 4 && line[first] == '#') {
        std::size_t hashes = first;
        while (hashes < size && line[hashes] == '#') ++hashes;
        // Seven hashes, or a word joined to them as in #include, make no heading.
        if (hashes - first <= 6 && (hashes == size || line[hashes] == ' ')) {
          runs.Add(first, size, TokenKind::kKeyword);
          return;
        }
      }
      // A line of = or - alone underlines the heading above it.
      if (first < size && (line[first] == '=' || line[first] == '-') &&
          line.find_first_not_of(std::string_view(&line[first], 1), first) ==
              std::string_view::npos &&
          (line[first] == '=' || size - first >= 3)) {
        // One = is enough, but dashes need three, so "--" goes on to Inline. The heading's own
        // line has been lexed by now and stays plain.
        runs.Add(first, size, TokenKind::kKeyword);
        return;
      }
      if (first < size && line[first] == '>') {
        runs.Add(first, size, TokenKind::kComment);
        return;
      }
      if (first >= 4 || (first < size && line[first] == '\t')) {
        runs.Add(first, size, TokenKind::kString);  // an indented code block
        return;
      }
    }
    Inline(line, i, runs);
  }

 private:
  // Walks the rest of the line and adds runs only for marks that find their close; an unclosed one
  // stays plain, except <!--, which carries on to the next line.
  void Inline(std::string_view line, std::size_t i, Runs& runs) {
    const std::size_t size = line.size();
    while (i < size) {
      const char c = line[i];
      if (c == '\\') {
        // This may step one past the end when the backslash is last; the loop's test then stops
        // it.
        i += 2;
        continue;
      }
      if (line.substr(i, 4) == "<!--") {
        // Set before the call, since Comment clears it again if the --> is on this line.
        state_ = {kComment, 0, {}};
        i = Comment(line, i, 4, runs);
        continue;
      }
      if (c == '`') {
        std::size_t ticks = i;
        while (ticks < size && line[ticks] == '`') ++ticks;
        const std::string_view run = line.substr(i, ticks - i);
        const std::size_t close = line.find(run, ticks);
        if (close != std::string_view::npos) {
          runs.Add(i, close + run.size(), TokenKind::kString);
          i = close + run.size();
          continue;
        }
        // Without a close the whole run of backticks is passed, so its tail is not tried as a
        // shorter opening.
        i = ticks;
        continue;
      }
      if ((c == '*' || c == '_') && i + 1 < size) {
        const bool strong = line[i + 1] == c;
        const std::size_t open = i + (strong ? 2 : 1);
        // Emphasis opens before a non-blank and closes after one; _ not
        // inside a word (snake_case).
        if (open < size && !IsBlank(static_cast<unsigned char>(line[open])) &&
            !(c == '_' && i > 0 && IsWordByte(static_cast<unsigned char>(line[i - 1])))) {
          const std::string_view mark = line.substr(i, open - i);
          std::size_t close = line.find(mark, open);
          while (close != std::string_view::npos &&
                 (IsBlank(static_cast<unsigned char>(line[close - 1])) ||
                  (!strong && close + 1 < size && line[close + 1] == c))) {
            // Steps over a mark that cannot close. In "*a **b** c*" the * at 3 follows a blank and
            // the * at 6 is half of a pair, so the close is at 10 and the run covers 0 to 11.
            close = line.find(mark, close + (strong ? 2 : 2));
          }
          // Needs something between the marks: in "****" the close found is at open itself, and
          // the line stays plain.
          if (close != std::string_view::npos && close > open) {
            const std::size_t end = close + mark.size();
            runs.Add(i, end, strong ? TokenKind::kKeyword : TokenKind::kComment);
            i = end;
            continue;
          }
        }
        i = open;
        continue;
      }
      if (c == ']' && i + 1 < size && line[i + 1] == '(') {
        // A link's target.
        const std::size_t close = line.find(')', i + 2);
        if (close != std::string_view::npos) {
          // The parentheses stay plain; the link's text was already scanned by this loop as
          // ordinary text.
          runs.Add(i + 2, close, TokenKind::kString);
          i = close + 1;
          continue;
        }
      }
      ++i;
    }
  }

  // Adds the comment's part of this line and returns where the text after it begins. The caller
  // must have state_ in kComment already: it is left so when no --> is found, and reset when one
  // is.
  std::size_t Comment(std::string_view line, std::size_t begin, std::size_t opening,
                      Runs& runs) {
    // The search starts after the opening, so the dashes of "<!-->" do not also count as the end.
    const std::size_t end = line.find("-->", begin + opening);
    if (end == std::string_view::npos) {
      runs.Add(begin, line.size(), TokenKind::kComment);
      return line.size();
    }
    runs.Add(begin, end + 3, TokenKind::kComment);
    state_ = OwnState();
    return end + 3;
  }
};

}  // namespace

std::unique_ptr<Lexer> MakeMarkdownLexer() { return std::make_unique<MarkdownLexer>(); }

}  // namespace vekpage
