/*
 * Splits source lines of C-like languages into runs of tokens, with one scanner whose behaviour is
 * set by a table of words and switches for each language. LexLine first finishes what the line
 * before left open, then goes through the bytes and hands strings, comments, numbers and
 * directives to helpers, which return the position where scanning goes on. What is still open at
 * the line's end stays in state_ (mode, depth, word), so one lexer must be given the lines of a
 * text in order. The Make functions at the end pair the scanner with a table that lives as long as
 * the program, and NewLexer makes further lexers that share the word table.
 */
#include "lexer/c_family_lexer.h"

#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <utility>

#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"
#include "text/utf8.h"

namespace vekpage {

namespace {

// What is open at the end of a line (OwnState::mode).
enum Mode : std::uint32_t {
  // Constructs are closed by state_ = OwnState(), and the code then tests for kCode, so a fresh
  // OwnState has to mean this mode.
  kCode = 0,
  kBlockComment,  // depth: the comments opened inside it (where they nest)
  kDocComment,    // /** ... */, whose @tags are types
  kLineComment,   // // ... \ continued by its backslash; depth 1 for ///
  kString,        // depth: the quote; continued by a backslash, or in Rust always
  kRawString,     // C++ R"d( ... )d"; word: what ends it, )d"
  kBacktick,      // Go's raw string
  kTemplate,      // JavaScript's template string
  kRustRaw,       // Rust's r#"..."#; depth: the number of #
  kVerbatim,      // C#'s @"..."
  kTextBlock,     // Java's """ ... """
  kIfZero,        // the lines of #if 0; depth: the #if opened inside it
};

// One language as data. The switches are off unless a table sets them, except block_comments. The
// tables use designated initializers, which must follow the order of the fields here, so moving a
// field means reordering the tables that name it. Comments from two slashes have no switch:
// LexLine takes them in any language.
struct CFamilySyntax {
  WordSet keywords;
  WordSet types;
  WordSet preprocessor_words{};    // Java's import and package, C#'s using
  WordSet at_keywords{};           // Objective-C's @interface, @end
  bool preprocessor = false;       // C's # lines, #if 0 as a comment
  // Applies to line comments and quoted strings. Block comments, raw strings and templates stay
  // open over lines without it.
  bool line_continuation = false;  // a backslash at the end continues the line
  bool block_comments = true;
  bool nested_comments = false;
  bool cpp_raw_strings = false;
  bool digit_separators = false;  // C++'s 1'000'000
  bool go_raw_strings = false;
  bool templates = false;    // JavaScript's `...`
  bool regexes = false;      // JavaScript's /.../g
  bool rust = false;         // r#"..."#, strings over lines, 'a lifetimes
  bool verbatim = false;     // C#'s @"..."
  bool text_blocks = false;  // Java's """
  bool dollar_in_words = false;
};

// The bytes that begin nothing in any language of the family and after
// which no value stands (a / there opens a regular expression): they are
// plain, one after the other.
constexpr std::array<bool, 256> kMerePunctuation = [] {
  std::array<bool, 256> mere{};
  for (int c = 0; c < 256; ++c) {
    const auto u = static_cast<unsigned char>(c);
    // The listed bytes are those LexLine must look at more closely: they may begin something, or
    // they decide whether a value stands before a slash. A byte that gets its own branch in
    // LexLine has to be listed here too, or the quick path there swallows it first. The closing
    // brace is not listed, so a slash after it may open a regular expression.
    mere[u] = !IsWordByte(u) && !IsBlank(u) &&
              std::string_view("/\"'`.@$#)]+-").find(static_cast<char>(u)) ==
                  std::string_view::npos;
  }
  return mere;
}();

// ASCII letters only, whatever the locale, so a byte of a longer UTF-8 character ends a tag or a
// regular expression's flags.
bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scanner. In its helpers `begin` is where the run starts and `from` where the search for the
// end starts. They differ on the opening line, so that the opening quote is not taken for the
// closing one, and are both 0 on a line that goes on with the construct. Most helpers for
// constructs over several lines expect the caller to have set state_ first: they reset it when
// they find the end and leave it alone when they don't. String and LineComment instead set it
// themselves when they stay open.
class CFamilyLexer : public OwnLexer {
 public:
  // Merges the three word sets into one table, so that a word needs a single lookup, and passes it
  // to the private constructor. Only a reference to the syntax is kept, so it must outlive the
  // lexer.
  explicit CFamilyLexer(const CFamilySyntax& syntax)
      : CFamilyLexer(syntax, std::make_shared<const WordSet>(WordSet::OfKinds(
                                 {{&syntax.keywords, TokenKind::kKeyword},
                                  {&syntax.types, TokenKind::kType},
                                  {&syntax.preprocessor_words, TokenKind::kPreprocessor}}))) {}

  // A lexer for each file shares the word table made once for the syntax.
  std::unique_ptr<Lexer> NewLexer() const override {
    // Plain new, because std::make_unique cannot reach the private constructor.
    return std::unique_ptr<Lexer>(new CFamilyLexer(s_, words_));
  }

  // Each pass of the loop takes one piece of the line and must move i forward. The order of the
  // tests matters: comments come before regular expressions, and prefixed strings before plain
  // words. Blanks and punctuation are stepped over without adding a run.
  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t n = line.size();
    std::size_t i = 0;
    // Must come before Resume, whose default case would drop the kIfZero state. When IfZeroLine
    // returns false it has already reset the state, so the closing directive is lexed below from
    // position 0 like any other.
    if (state_.mode == kIfZero && IfZeroLine(line, runs)) return;
    // Returns the line's length when the construct fills the whole line, and the loop then does
    // not run.
    if (state_.mode != kCode) i = Resume(line, runs);
    bool line_start = i == 0;
    // Whether a / here divides (after a value) or opens a regular
    // expression.
    bool after_value = false;
    while (i < n) {
      const auto c = static_cast<unsigned char>(line[i]);
      // Blanks leave line_start and after_value as they are: an indented # still begins a
      // directive, and in a / b the slash still follows a value.
      if (IsBlank(c)) {
        i = SkipBlanks(line, i + 1);
        continue;
      }
      // The quick path for bytes such as ( { ; , and =. Taking a whole stretch at once is correct
      // because the table leaves out the bytes that the branches below test for.
      if (kMerePunctuation[c]) {
        line_start = false;
        after_value = false;
        ++i;
        while (i < n && kMerePunctuation[static_cast<unsigned char>(line[i])]) ++i;
        continue;
      }
      // A # anywhere else on the line, or in a language without directives, falls through to the
      // punctuation at the end of the loop.
      if (line_start && c == '#' && s_.preprocessor) {
        line_start = false;
        i = Directive(line, i, runs);
        continue;
      }
      line_start = false;
      // At the line's last byte this is 0, which matches none of the pairs tested below.
      const unsigned char next = i + 1 < n ? static_cast<unsigned char>(line[i + 1]) : 0;
      if (c == '/' && next == '/') {
        // Only the third byte is looked at, so four slashes or more count as documentation too.
        const bool doc = i + 2 < n && line[i + 2] == '/';
        i = LineComment(line, i, doc, runs);
        continue;
      }
      if (c == '/' && next == '*' && s_.block_comments) {
        // The fourth byte is checked because an empty comment, slash star star slash, also has a
        // star in third place. It is an ordinary comment that closes at once.
        const bool doc =
            i + 2 < n && line[i + 2] == '*' && !(i + 3 < n && line[i + 3] == '/');
        // Set before the call, since BlockComment reads the kind and the depth from state_ and
        // resets it if the comment ends on this line. The scan starts at i + 2, so the star of the
        // opening cannot also serve as the star of the end.
        state_.mode = doc ? kDocComment : kBlockComment;
        state_.depth = 0;
        i = BlockComment(line, i, i + 2, runs);
        after_value = false;
        continue;
      }
      if (c == '"') {
        // Tested before the plain string, which would read the three quotes as an empty string
        // followed by the opening of another. Near the line's end substr gives fewer than three
        // bytes and the test fails.
        if (s_.text_blocks && line.substr(i, 3) == "\"\"\"") {
          state_.mode = kTextBlock;
          i = TextBlock(line, i, i + 3, runs);
        } else {
          i = String(line, i, i + 1, '"', runs);
        }
        after_value = true;
        continue;
      }
      if (c == '\'') {
        // In Rust the quote may begin a lifetime, which has no closing quote. String would colour
        // everything to the end of the line.
        if (s_.rust) {
          i = RustQuote(line, i, i, runs);
        } else {
          i = String(line, i, i + 1, '\'', runs);
        }
        after_value = true;
        continue;
      }
      if (c == '`' && (s_.go_raw_strings || s_.templates)) {
        // The mode goes in first because Template and Backtick only reset it, when they find the
        // closing backtick.
        state_.mode = s_.templates ? kTemplate : kBacktick;
        i = s_.templates ? Template(line, i, i + 1, runs)
                         : Backtick(line, i, i + 1, runs);
        after_value = true;
        continue;
      }
      // A point counts as a number only before a digit, as in .5. The point in a.b goes on to the
      // punctuation below.
      if (IsDigit(c) || (c == '.' && IsDigit(next))) {
        i = Number(line, i, runs);
        after_value = true;
        continue;
      }
      if (c == '@') {
        if (s_.verbatim &&
            (next == '"' || (next == '$' && i + 2 < n && line[i + 2] == '"'))) {
          // The opening quote is one byte after the @, or two when a $ stands between. The run
          // starts at the @, while the scan starts after the quote.
          const std::size_t quote = next == '"' ? i + 1 : i + 2;
          state_.mode = kVerbatim;
          i = Verbatim(line, i, quote + 1, runs);
          after_value = true;
          continue;
        }
        // The word is looked up without its @, but the run includes it. When the word is unknown,
        // only the @ is skipped and the next pass reads what follows: in Java's @Override the name
        // becomes an ordinary word, and in Objective-C's @"text" the quote opens an ordinary
        // string.
        std::size_t end = i + 1;
        while (end < n && IsWordByte(static_cast<unsigned char>(line[end]))) ++end;
        if (end > i + 1 && s_.at_keywords.Contains(line.substr(i + 1, end - i - 1))) {
          runs.Add(i, end, TokenKind::kKeyword);
          i = end;
          continue;
        }
        ++i;
        continue;
      }
      // The other order of the two signs, $@"...", has its quote at i + 2. A $ directly before a
      // quote is punctuation, and the string after it is an ordinary one with backslash escapes.
      if (c == '$' && s_.verbatim && next == '@' && i + 2 < n && line[i + 2] == '"') {
        state_.mode = kVerbatim;
        i = Verbatim(line, i, i + 3, runs);
        after_value = true;
        continue;
      }
      // The first byte is tested here on its own. For the bytes after it word_bytes_ already holds
      // whether $ belongs to a word.
      if (IsWordByte(c) || (c == '$' && s_.dollar_in_words)) {
        std::size_t end = i + 1;
        while (end < n && word_bytes_[static_cast<unsigned char>(line[end])]) ++end;
        const std::string_view word = line.substr(i, end - i);
        // Prefix takes the start by value and writes the new position to i only when it returns
        // true. After false the word is coloured as usual and the next pass meets the quote: L"x"
        // becomes the word L and then a string.
        if (end < n && (line[end] == '"' || line[end] == '#' || line[end] == '\'') &&
            Prefix(line, i, end, runs, i)) {
          after_value = true;
          continue;
        }
        // Keywords first, then types, then the preprocessor's words.
        const TokenKind kind = words_->KindOf(word);
        // Anything but a keyword counts as a value, and so do the keywords that stand for one.
        // After x or this a slash divides, while after return it may open a regular expression.
        runs.Add(i, end, kind);
        after_value = kind != TokenKind::kKeyword || word == "this" || word == "true" ||
                      word == "false" || word == "null" || word == "super";
        i = end;
        continue;
      }
      // When Regex finds no end on the line it returns i, and the slash is then taken as
      // punctuation.
      if (c == '/' && s_.regexes && !after_value) {
        const std::size_t end = Regex(line, i);
        if (end > i) {
          runs.Add(i, end, TokenKind::kString);
          i = end;
          after_value = true;
          continue;
        }
      }
      // Punctuation.
      after_value = c == ')' || c == ']' || ((c == '+' || c == '-') && next == c);
      // A doubled + or - is stepped over whole and counts as the end of a value, so the slash in
      // i++ / 2 divides. Going on by one byte would meet the second + alone and clear after_value
      // again. After a single +, as in a + /x/, a regular expression can follow.
      i += (c == '+' || c == '-') && next == c ? 2 : 1;
    }
  }

 private:
  // Goes on with the construct open at the start of the line; the position
  // after it, or the line's end when it stays open.
  std::size_t Resume(std::string_view line, Runs& runs) {
    // The run starts at 0 in each case, since the whole beginning of the line belongs to the open
    // construct. kIfZero does not get here: LexLine has dealt with it before.
    switch (state_.mode) {
      case kBlockComment:
      case kDocComment:
        return BlockComment(line, 0, 0, runs);
      case kLineComment: {
        // The depth is read before the reset. The state is cleared first because LineComment opens
        // it again only if this line ends in a backslash too.
        const bool doc = state_.depth == 1;
        state_ = OwnState();
        return LineComment(line, 0, doc, runs);
      }
      case kString: {
        // The depth holds the quote byte here, so it must be read before the reset. String stores
        // it again if the string goes on past this line.
        const char quote = static_cast<char>(state_.depth);
        state_ = OwnState();
        return String(line, 0, 0, quote, runs);
      }
      case kRawString:
        return RawString(line, 0, 0, runs);
      case kBacktick:
        return Backtick(line, 0, 0, runs);
      case kTemplate:
        return Template(line, 0, 0, runs);
      case kRustRaw:
        return RustRaw(line, 0, 0, runs);
      case kVerbatim:
        return Verbatim(line, 0, 0, runs);
      case kTextBlock:
        return TextBlock(line, 0, 0, runs);
      default:
        state_ = OwnState();
        return 0;
    }
  }

  // A line inside #if 0: a comment, unless it is the #else, #elif or #endif
  // that ends the block (false: the line is then lexed as code).
  bool IfZeroLine(std::string_view line, Runs& runs) {
    std::size_t i = 0;
    while (i < line.size() && IsBlank(static_cast<unsigned char>(line[i]))) ++i;
    if (i < line.size() && line[i] == '#') {
      std::size_t j = i + 1;
      while (j < line.size() && IsBlank(static_cast<unsigned char>(line[j]))) ++j;
      std::size_t end = j;
      while (end < line.size() && IsWordByte(static_cast<unsigned char>(line[end])))
        ++end;
      const std::string_view word = line.substr(j, end - j);
      // Counts the conditionals opened inside the block, so that their #endif does not end it.
      // With #if A, #else, #endif, #endif after the #if 0, the depth goes 0, 1, 1, 0, and the last
      // #endif finds 0 and ends the block.
      if (word == "if" || word == "ifdef" || word == "ifndef") {
        ++state_.depth;
      } else if (word == "endif" || word == "else" || word.starts_with("elif")) {
        // At depth 0 the directive belongs to the #if 0 itself. Deeper, #else and #elif change
        // nothing and only #endif goes one level up. The prefix test for elif also covers #elifdef
        // and #elifndef.
        if (state_.depth == 0) {
          state_ = OwnState();
          return false;
        }
        if (word == "endif") --state_.depth;
      }
    }
    runs.Add(0, line.size(), TokenKind::kComment);
    return true;
  }

  // A preprocessor line from its '#' at `i`: the directive is preprocessor,
  // an #include's file name a string, the rest of the line code.
  // The blanks before the '#' are part of the directive's run.
  std::size_t Directive(std::string_view line, std::size_t i, Runs& runs) {
    const std::size_t n = line.size();
    std::size_t j = i + 1;
    while (j < n && IsBlank(static_cast<unsigned char>(line[j]))) ++j;
    std::size_t end = j;
    while (end < n && IsWordByte(static_cast<unsigned char>(line[end]))) ++end;
    const std::string_view word = line.substr(j, end - j);
    // Starting at 0 is right because LexLine calls this only while line_start holds, so nothing
    // but blanks stands before the #.
    runs.Add(0, end, TokenKind::kPreprocessor);
    // Only the form in angle brackets is handled here, since < would otherwise be punctuation and
    // the name a row of words. A name in quotes is left to LexLine, which reads it as a string.
    // Without a closing bracket the string runs to the line's end.
    if (word.starts_with("include") || word == "import") {
      std::size_t k = end;
      while (k < n && IsBlank(static_cast<unsigned char>(line[k]))) ++k;
      if (k < n && line[k] == '<') {
        const std::size_t close = line.find('>', k + 1);
        const std::size_t stop = close == std::string_view::npos ? n : close + 1;
        runs.Add(k, stop, TokenKind::kString);
        return stop;
      }
    }
    // Only a bare 0, with nothing or a comment after it, makes the block a comment. In #if 0 || A
    // the two bytes after the blank are the bars, and in #if 0x10 the byte after the 0 is x, so
    // both stay code. The word must match exactly, which keeps #ifdef out.
    if (word == "if") {
      std::size_t k = end;
      while (k < n && IsBlank(static_cast<unsigned char>(line[k]))) ++k;
      if (k == n) return end;
      std::size_t rest = k + 1;
      while (rest < n && IsBlank(static_cast<unsigned char>(line[rest]))) ++rest;
      // rest is at most n, so substr stays in range. With nothing after the 0 it gives an empty
      // view.
      const std::string_view after = line.substr(rest, 2);
      if (line[k] == '0' && (rest == n || after == "/*" || after == "//")) {
        runs.Add(k, k + 1, TokenKind::kNumber);
        if (after == "/*") {
          state_.mode = kBlockComment;
          rest = BlockComment(line, rest, rest + 2, runs);
          if (state_.mode != kCode) return n;  // the comment goes on first
        } else if (after == "//") {
          LineComment(line, rest, false, runs);
          if (state_.mode != kCode) return n;
        }
        // Set only after the comment has been lexed, because BlockComment uses state_ for itself
        // and resets it at the comment's end.
        state_.mode = kIfZero;
        state_.depth = 0;
        return n;
      }
    }
    return end;
  }

  // Adds the comment text [begin, end) to the runs, its @tags as types in a
  // documentation comment.
  void CommentText(std::string_view line, std::size_t begin, std::size_t end, bool doc,
                   Runs& runs) {
    if (!doc) {
      runs.Add(begin, end, TokenKind::kComment);
      return;
    }
    // `from` marks the text not yet added. In " * @param x" the @ is at 3 and the tag ends at 9,
    // which gives a comment run from 0 to 3, a type run from 3 to 9 and a comment run from 9 to
    // 11. With a tag at either edge of the text, Add is called with an empty range.
    std::size_t from = begin;
    for (std::size_t k = begin; k + 1 < end; ++k) {
      // The @ must have a letter after it. One before a blank or a digit stays comment text.
      if (line[k] != '@' || !IsAlpha(static_cast<unsigned char>(line[k + 1]))) continue;
      std::size_t tag_end = k + 1;
      while (tag_end < end && IsAlpha(static_cast<unsigned char>(line[tag_end])))
        ++tag_end;
      runs.Add(from, k, TokenKind::kComment);
      runs.Add(k, tag_end, TokenKind::kType);
      from = tag_end;
      // One less than the tag's end, because the loop adds one before it looks again.
      k = tag_end - 1;
    }
    runs.Add(from, end, TokenKind::kComment);
  }

  // Adds everything from `i` on and returns the line's length, whether or not the comment goes on.
  // The depth carries `doc` to the next line, where the slashes that showed it are no longer there
  // to see.
  std::size_t LineComment(std::string_view line, std::size_t i, bool doc, Runs& runs) {
    CommentText(line, i, line.size(), doc, runs);
    // The test for an empty line is needed: a continued comment may be followed by one, and back()
    // must not be called on an empty view. Such a line ends the comment.
    if (s_.line_continuation && !line.empty() && line.back() == '\\') {
      state_.mode = kLineComment;
      state_.depth = doc ? 1 : 0;
    }
    return line.size();
  }

  // A block comment whose run starts at `begin`, its text scanned from
  // `from`; state_ says which kind it is and how deep.
  std::size_t BlockComment(std::string_view line, std::size_t begin, std::size_t from,
                           Runs& runs) {
    const bool doc = state_.mode == kDocComment;
    const std::size_t n = line.size();
    // Both ends are two bytes long, so the scan stops before the last byte. A star that ends one
    // line does not join a slash that begins the next.
    for (std::size_t k = from; k + 1 < n; ++k) {
      // Only a '*', or a '/' where comments nest, may end or open one.
      k = s_.nested_comments ? line.find_first_of("*/", k) : line.find('*', k);
      if (k == std::string_view::npos || k + 1 >= n) break;
      if (line[k] == '*' && line[k + 1] == '/') {
        // The end of an inner comment. Here and at an opening, k passes both bytes, so neither
        // serves for a second pair. With one comment inside another the depth goes 0, 1, 0, and
        // the next end, met at depth 0, closes the whole.
        if (state_.depth > 0) {
          --state_.depth;
          ++k;
          continue;
        }
        CommentText(line, begin, k + 2, doc, runs);
        state_ = OwnState();
        return k + 2;
      }
      // The depth is left in state_ when the line runs out, so an inner comment may close on a
      // later line.
      if (s_.nested_comments && line[k] == '/' && line[k + 1] == '*') {
        ++state_.depth;
        ++k;
      }
    }
    CommentText(line, begin, n, doc, runs);
    return n;
  }

  // A quoted string or character from `begin`, scanned from `from`, with
  // backslash escapes.
  std::size_t String(std::string_view line, std::size_t begin, std::size_t from,
                     char quote, Runs& runs) {
    const std::size_t n = line.size();
    for (std::size_t k = from; k < n; ++k) {
      // The byte after a backslash is skipped, whatever it is. In "a\"b" the quote at 3 is passed
      // over and the one at 5 closes the string. A backslash that ends the line has nothing to
      // skip.
      if (line[k] == '\\') {
        if (k + 1 == n) break;
        ++k;
        continue;
      }
      if (line[k] == quote) {
        runs.Add(begin, k + 1, TokenKind::kString);
        return k + 1;
      }
    }
    // No closing quote: the rest of the line is string. It stays open for the next line only in
    // the cases below. Otherwise the next line starts as code, so that a stray quote spoils no
    // more than its own line.
    runs.Add(begin, n, TokenKind::kString);
    const bool continued = n > 0 && line[n - 1] == '\\' && EscapeEnds(line, from);
    if ((s_.rust && quote == '"') || (s_.line_continuation && continued)) {
      state_.mode = kString;
      state_.depth = static_cast<unsigned char>(quote);
    }
    return n;
  }

  // True when the backslash that ends the line escapes the line end (is not
  // itself escaped), counting from `from`.
  static bool EscapeEnds(std::string_view line, std::size_t from) {
    // An odd number of backslashes leaves the last one free to escape the line end: one continues
    // the string, two are an escaped backslash and don't. The bound `from` keeps the count inside
    // the string and the index above zero.
    std::size_t count = 0;
    for (std::size_t k = line.size(); k > from && line[k - 1] == '\\'; --k) ++count;
    return count % 2 == 1;
  }

  // A string or character prefix (the word [begin, end) before a quote):
  // C++'s R"d(...)d", Rust's r#"..."#, b"...", b'x'. The prefix itself stays
  // plain. False when the word is no such prefix.
  bool Prefix(std::string_view line, std::size_t begin, std::size_t end, Runs& runs,
              std::size_t& i) {
    // Reads line[end] without a check, so the caller must make sure that `end` lies inside the
    // line.
    const std::string_view word = line.substr(begin, end - begin);
    const std::size_t n = line.size();
    if (s_.cpp_raw_strings && line[end] == '"' &&
        (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR")) {
      const std::size_t paren = line.find('(', end + 1);
      // C++ allows at most 16 characters between the quote and the parenthesis, and no blank,
      // backslash, closing parenthesis or quote among them. Anything else is no raw string: in
      // R"abc" + f(x) the text up to the first parenthesis contains a quote, so the result is
      // false and "abc" is lexed as an ordinary string.
      if (paren != std::string_view::npos && paren - end - 1 <= 16) {
        const std::string_view delimiter = line.substr(end + 1, paren - end - 1);
        if (delimiter.find_first_of(" \t\\)\"") == std::string_view::npos) {
          runs.Add(begin, end,
                   s_.keywords.Contains(word) ? TokenKind::kKeyword : TokenKind::kPlain);
          state_.mode = kRawString;
          // What RawString looks for, on this line and later ones. For R"x(a)x" it is the three
          // bytes )x" and the search from 4 finds them at 5, so the string ends at 8.
          state_.word = ")" + std::string(delimiter) + "\"";
          i = RawString(line, end, paren + 1, runs);
          return true;
        }
      }
      return false;
    }
    if (s_.rust && (word == "r" || word == "br") &&
        (line[end] == '"' || line[end] == '#')) {
      std::size_t k = end;
      while (k < n && line[k] == '#') ++k;
      // A # without a quote behind it, as in the raw identifier r#type, is no string. The r is
      // then coloured as a word.
      if (k == n || line[k] != '"') return false;
      state_.mode = kRustRaw;
      // The number of # that must follow the closing quote: 0 for r"..." and 2 for r##"..."##. The
      // run starts at `begin`, so here the prefix is part of the string run, unlike in C++.
      state_.depth = static_cast<std::uint32_t>(k - end);
      i = RustRaw(line, begin, k + 1, runs);
      return true;
    }
    if (s_.rust && word == "b" && line[end] == '"') {
      // Scanned like any quoted string, with the b inside its run. If it stays open, the next line
      // goes on with it as kString.
      i = String(line, begin, end + 1, '"', runs);
      return true;
    }
    if (s_.rust && word == "b" && line[end] == '\'') {
      i = RustQuote(line, begin, end, runs);
      return true;
    }
    return false;
  }

  // Needs state_.word to hold the closing text. Nothing is escaped inside: the first place where
  // that text occurs ends the string.
  std::size_t RawString(std::string_view line, std::size_t begin, std::size_t from,
                        Runs& runs) {
    const std::size_t close = line.find(state_.word, from);
    if (close == std::string_view::npos) {
      runs.Add(begin, line.size(), TokenKind::kString);
      return line.size();
    }
    // Worked out before the reset below, which clears the word it depends on.
    const std::size_t end = close + state_.word.size();
    runs.Add(begin, end, TokenKind::kString);
    state_ = OwnState();
    return end;
  }

  // The first backtick ends the string. A backslash before it is plain text here, unlike in
  // Template.
  std::size_t Backtick(std::string_view line, std::size_t begin, std::size_t from,
                       Runs& runs) {
    const std::size_t close = line.find('`', from);
    if (close == std::string_view::npos) {
      runs.Add(begin, line.size(), TokenKind::kString);
      return line.size();
    }
    runs.Add(begin, close + 1, TokenKind::kString);
    state_ = OwnState();
    return close + 1;
  }

  // A backslash hides the byte after it, so an escaped backtick does not end the template. At the
  // line's end k may step past the last byte, which just ends the loop with the template still
  // open.
  std::size_t Template(std::string_view line, std::size_t begin, std::size_t from,
                       Runs& runs) {
    for (std::size_t k = from; k < line.size(); ++k) {
      if (line[k] == '\\') {
        ++k;
        continue;
      }
      if (line[k] == '`') {
        runs.Add(begin, k + 1, TokenKind::kString);
        state_ = OwnState();
        return k + 1;
      }
    }
    runs.Add(begin, line.size(), TokenKind::kString);
    return line.size();
  }

  std::size_t RustRaw(std::string_view line, std::size_t begin, std::size_t from,
                      Runs& runs) {
    // Built from the depth: for 2 it is a quote and ##. A quote followed by fewer # is text, and
    // for depth 0 the first quote ends the string.
    const std::string closing = "\"" + std::string(state_.depth, '#');
    const std::size_t close = line.find(closing, from);
    if (close == std::string_view::npos) {
      runs.Add(begin, line.size(), TokenKind::kString);
      return line.size();
    }
    runs.Add(begin, close + closing.size(), TokenKind::kString);
    state_ = OwnState();
    return close + closing.size();
  }

  // A C# verbatim string: a quote is doubled inside it, a backslash is text.
  std::size_t Verbatim(std::string_view line, std::size_t begin, std::size_t from,
                       Runs& runs) {
    for (std::size_t k = from; k < line.size(); ++k) {
      if (line[k] != '"') continue;
      // In @"a""b" the quotes at 3 and 4 are a pair and are skipped, and the one at 6 ends the
      // string, so the result is 7. A quote that is the line's last byte has no partner and closes
      // it.
      if (k + 1 < line.size() && line[k + 1] == '"') {
        ++k;
        continue;
      }
      runs.Add(begin, k + 1, TokenKind::kString);
      state_ = OwnState();
      return k + 1;
    }
    runs.Add(begin, line.size(), TokenKind::kString);
    return line.size();
  }

  // Ends at the next three quotes in a row. A backslash hides the byte after it, so a row whose
  // first quote is escaped needs three more quotes after that one.
  std::size_t TextBlock(std::string_view line, std::size_t begin, std::size_t from,
                        Runs& runs) {
    for (std::size_t k = from; k < line.size(); ++k) {
      if (line[k] == '\\') {
        ++k;
        continue;
      }
      if (line.substr(k, 3) == "\"\"\"") {
        runs.Add(begin, k + 3, TokenKind::kString);
        state_ = OwnState();
        return k + 3;
      }
    }
    runs.Add(begin, line.size(), TokenKind::kString);
    return line.size();
  }

  // Rust's quote at `i`: a character ('a', '\n', '\u{1F600}', with its b
  // prefix from `begin`) or a lifetime ('a), which stays plain.
  std::size_t RustQuote(std::string_view line, std::size_t begin, std::size_t i,
                        Runs& runs) {
    const std::size_t n = line.size();
    std::size_t k = i + 1;
    if (k < n && line[k] == '\\') {
      const std::size_t close = line.find('\'', k + 2);
      if (close != std::string_view::npos) {
        runs.Add(begin, close + 1, TokenKind::kString);
        return close + 1;
      }
      return i + 1;
    }
    if (k < n) {
      // One character, which may take several bytes.
      ++k;
      while (k < n && IsUtf8Continuation(line[k])) ++k;
      // A quote right after the one character makes it a character literal: 'a' has it, while in
      // 'static the next byte is t.
      if (k < n && line[k] == '\'') {
        runs.Add(begin, k + 1, TokenKind::kString);
        return k + 1;
      }
    }
    // A lifetime gets no run here. Only the quote is stepped over, and LexLine then reads the name
    // as a word.
    return i + 1;
  }

  // A number from `i`: digits, a point, an exponent with its sign, the
  // suffixes (10UL, 1.5f, 0x1Fu, 1_000i64), C++'s digit separators.
  std::size_t Number(std::string_view line, std::size_t i, Runs& runs) {
    // There must be a digit at `i`, or a point with a digit after it, as LexLine checks. At least
    // one byte is then taken, without which LexLine would not move on.
    const std::size_t n = line.size();
    std::size_t k = i;
    const bool hex =
        line[k] == '0' && k + 1 < n && (line[k + 1] == 'x' || line[k + 1] == 'X');
    bool point = false;
    while (k < n) {
      const auto c = static_cast<unsigned char>(line[k]);
      if (IsDigit(c) || IsAlpha(c) || c == '_') {
        // Letters are taken along as hexadecimal digits or suffixes, but only an exponent letter
        // may bring a sign with it. In hexadecimal that letter is p, since e is a digit there:
        // 1e+5 is one number, while 0x1e+5 is 0x1e, a plus and 5.
        const bool exponent = hex ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E');
        ++k;
        if (exponent && k < n && (line[k] == '+' || line[k] == '-')) ++k;
        continue;
      }
      // One point at most, and not one followed by another, so in 0..n the number is just 0. Rust
      // also needs a digit after the point: 1.max(2) gives the number 1 and then a method name,
      // while elsewhere 1.f is a single number.
      if (c == '.' && !point && !(k + 1 < n && line[k + 1] == '.') &&
          !(s_.rust &&
            !(k + 1 < n && IsDigit(static_cast<unsigned char>(line[k + 1]))))) {
        point = true;
        ++k;
        continue;
      }
      // A separator must stand between digits: 1'000'000 is one number. Before anything but a
      // hexadecimal digit the quote ends the number and is left to LexLine.
      if (c == '\'' && s_.digit_separators && k + 1 < n &&
          std::isxdigit(static_cast<unsigned char>(line[k + 1])) && k > i) {
        ++k;
        continue;
      }
      break;
    }
    runs.Add(i, k, TokenKind::kNumber);
    return k;
  }

  // A regular expression from the / at `i`; its end past the flags, or `i`
  // when the line holds no end for it.
  static std::size_t Regex(std::string_view line, std::size_t i) {
    const std::size_t n = line.size();
    if (i + 1 < n && (line[i + 1] == '*' || line[i + 1] == '/')) return i;
    // Between [ and ] a slash is an ordinary character. In /[/]/g the slash at 2 is passed over,
    // the one at 4 ends the expression and the flag takes the end to 6.
    bool in_class = false;
    for (std::size_t k = i + 1; k < n; ++k) {
      const char c = line[k];
      if (c == '\\') {
        // Skips the escaped byte, so that an escaped slash does not end the expression and an
        // escaped bracket does not open or close a class.
        ++k;
      } else if (c == '[') {
        in_class = true;
      } else if (c == ']') {
        in_class = false;
      } else if (c == '/' && !in_class) {
        ++k;
        while (k < n && IsAlpha(static_cast<unsigned char>(line[k]))) ++k;
        return k;
      }
    }
    return i;
  }

  // Takes a word table that is already made, so NewLexer costs no new one. The table of word bytes
  // is filled for each lexer, and its entry for $ is then overwritten by what the syntax says.
  CFamilyLexer(const CFamilySyntax& syntax, std::shared_ptr<const WordSet> words)
      : s_(syntax), words_(std::move(words)) {
    for (int c = 0; c < 256; ++c)
      word_bytes_[c] = IsWordByte(static_cast<unsigned char>(c));
    word_bytes_['$'] = syntax.dollar_in_words;
  }

  // A reference, not a copy: the functions below return static objects, which outlast the lexers
  // made from them.
  const CFamilySyntax& s_;
  // The syntax's keywords, types and preprocessor words; never null.
  std::shared_ptr<const WordSet> words_;
  std::array<bool, 256> word_bytes_{};  // the bytes of a word, $ among them or not
};

// The compilers' own words that C and C++ share (Microsoft's, Borland's,
// GCC's inline assembly).
constexpr std::string_view kCompilerWords[] = {
    "__asm",     "__cdecl",  "__declspec", "__export", "__far16",   "__fastcall",
    "__fortran", "__import", "__pascal",   "__rtti",   "__stdcall", "_asm",
    "_cdecl",    "__except", "_export",    "_far16",   "_fastcall", "__finally",
    "_fortran",  "_import",  "_pascal",    "_stdcall", "__thread",  "__try",
    "asm",       "auto"};

// The keywords of both C and C++.
constexpr std::string_view kCAndCppWords[] = {
    "_Alignas",      "_Alignof",     "_Atomic",
    "_Generic",      "_Noreturn",    "_Static_assert",
    "_Thread_local", "break",        "case",
    "catch",         "cdecl",        "const",
    "continue",      "default",      "do",
    "else",          "enum",         "extern",
    "for",           "goto",         "if",
    "pascal",        "register",     "restrict",
    "return",        "sizeof",       "static",
    "struct",        "switch",       "typedef",
    "union",         "volatile",     "while",
    "inline",        "alignas",      "alignof",
    "static_assert", "thread_local", "true",
    "false",         "nullptr",      "constexpr",
    "__attribute__", "__inline",     "__inline__",
    "__restrict",    "__asm__",      "__extension__"};

// C's keywords besides those.
constexpr std::string_view kCWords[] = {"typeof", "__volatile__", "__typeof__"};

// C++'s keywords besides those.
constexpr std::string_view kCppWords[] = {"class",
                                          "const_cast",
                                          "decltype",
                                          "delete",
                                          "dynamic_cast",
                                          "explicit",
                                          "export",
                                          "final",
                                          "friend",
                                          "mutable",
                                          "namespace",
                                          "new",
                                          "noexcept",
                                          "operator",
                                          "override",
                                          "private",
                                          "protected",
                                          "public",
                                          "reinterpret_cast",
                                          "static_cast",
                                          "template",
                                          "this",
                                          "throw",
                                          "try",
                                          "typeid",
                                          "typename",
                                          "using",
                                          "virtual",
                                          "concept",
                                          "requires",
                                          "consteval",
                                          "constinit",
                                          "co_await",
                                          "co_return",
                                          "co_yield"};

// The directives after an @ of Objective-C, in its own files and in the
// headers that C++ shares with it.
constexpr std::string_view kObjectiveCDirectives[] = {
    "interface",    "implementation",  "end",       "protocol",
    "property",     "synthesize",      "dynamic",   "class",
    "selector",     "encode",          "optional",  "required",
    "private",      "public",          "protected", "package",
    "try",          "catch",           "finally",   "throw",
    "synchronized", "autoreleasepool", "import",    "available"};

// The words of the languages. C's are those of C89 to C23 and the
// compilers' common extensions.
const CFamilySyntax& CSyntax() {
  // Built at the first call and kept until the program ends, as the lexers hold references to it.
  // Fields not named here keep their defaults, so this table has no raw strings, @ words or digit
  // separators.
  static const CFamilySyntax syntax{
      .keywords = WordSet::Joined({kCompilerWords, kCAndCppWords, kCWords}),
      .types = {"bool", "char", "double", "float", "int", "long", "short", "signed",
                "unsigned", "void", "wchar_t", "_Bool", "_Complex", "_Imaginary"},
      .preprocessor = true,
      .line_continuation = true,
  };
  return syntax;
}

// C++'s words, with the Objective-C directives that a header may hold.
const CFamilySyntax& CppSyntax() {
  // The only table with raw strings and digit separators. Without the second switch the quote in
  // 1'000 would open a character literal.
  static const CFamilySyntax syntax{
      .keywords = WordSet::Joined({kCompilerWords, kCAndCppWords, kCppWords}),
      .types = {"bool", "char", "double", "float", "int", "long", "short", "signed",
                "unsigned", "void", "wchar_t", "char16_t", "char32_t", "char8_t", "_Bool",
                "_Complex"},
      .at_keywords = WordSet::Joined({kObjectiveCDirectives}),
      .preprocessor = true,
      .line_continuation = true,
      .cpp_raw_strings = true,
      .digit_separators = true,
  };
  return syntax;
}

// Its keywords are written out rather than joined from the shared lists above, so a word added to
// those does not reach it. Words such as private and interface are found only after an @, through
// at_keywords.
const CFamilySyntax& ObjectiveCSyntax() {
  static const CFamilySyntax syntax{
      .keywords = {"__asm",
                   "__declspec",
                   "__thread",
                   "asm",
                   "auto",
                   "_Alignas",
                   "_Alignof",
                   "_Atomic",
                   "_Generic",
                   "_Noreturn",
                   "_Static_assert",
                   "_Thread_local",
                   "break",
                   "case",
                   "catch",
                   "const",
                   "continue",
                   "default",
                   "do",
                   "else",
                   "enum",
                   "extern",
                   "for",
                   "goto",
                   "if",
                   "register",
                   "restrict",
                   "return",
                   "sizeof",
                   "static",
                   "struct",
                   "switch",
                   "typedef",
                   "union",
                   "volatile",
                   "while",
                   "inline",
                   "self",
                   "super",
                   "nil",
                   "Nil",
                   "YES",
                   "NO",
                   "in",
                   "out",
                   "inout",
                   "bycopy",
                   "byref",
                   "oneway",
                   "__weak",
                   "__strong",
                   "__block",
                   "__unsafe_unretained",
                   "__bridge",
                   "nonatomic",
                   "atomic",
                   "strong",
                   "weak",
                   "copy",
                   "assign",
                   "retain",
                   "readonly",
                   "readwrite",
                   "nullable",
                   "nonnull",
                   "true",
                   "false",
                   "__attribute__"},
      .types = {"bool",    "char",  "double",   "float",      "int",
                "long",    "short", "signed",   "unsigned",   "void",
                "wchar_t", "_Bool", "_Complex", "_Imaginary", "id",
                "BOOL",    "SEL",   "IMP",      "Class",      "instancetype"},
      .at_keywords = WordSet::Joined({kObjectiveCDirectives}),
      .preprocessor = true,
      .line_continuation = true,
  };
  return syntax;
}

// import and package must stay out of the keywords, which are looked up first and would win. There
// are no at_keywords, so in @interface the @ is plain and interface is an ordinary keyword.
const CFamilySyntax& JavaSyntax() {
  static const CFamilySyntax syntax{
      .keywords = {"abstract",  "assert",  "break",        "case",       "catch",
                   "class",     "const",   "continue",     "default",    "do",
                   "else",      "extends", "false",        "final",      "finally",
                   "for",       "goto",    "if",           "implements", "instanceof",
                   "interface", "native",  "new",          "null",       "private",
                   "protected", "public",  "return",       "static",     "strictfp",
                   "super",     "switch",  "synchronized", "throw",      "throws",
                   "true",      "this",    "transient",    "try",        "volatile",
                   "while",     "enum",    "var",          "record",     "yield",
                   "sealed",    "permits"},
      .types = {"int", "byte", "boolean", "char", "long", "float", "double", "short",
                "void"},
      .preprocessor_words = {"import", "package"},
      .text_blocks = true,
      .dollar_in_words = true,
  };
  return syntax;
}

// Directives are on but line_continuation is off, so a backslash at the end of a line carries
// nothing over. using is coloured like a directive, not like a keyword.
const CFamilySyntax& CSharpSyntax() {
  static const CFamilySyntax syntax{
      .keywords = {"abstract",   "event",   "new",       "struct",    "as",
                   "explicit",   "null",    "switch",    "base",      "extern",
                   "this",       "false",   "operator",  "throw",     "break",
                   "finally",    "out",     "true",      "fixed",     "override",
                   "try",        "case",    "params",    "typeof",    "catch",
                   "for",        "private", "foreach",   "protected", "checked",
                   "goto",       "public",  "unchecked", "class",     "if",
                   "readonly",   "unsafe",  "const",     "implicit",  "ref",
                   "continue",   "in",      "return",    "virtual",   "default",
                   "interface",  "sealed",  "volatile",  "delegate",  "internal",
                   "do",         "is",      "sizeof",    "while",     "lock",
                   "stackalloc", "else",    "static",    "enum",      "namespace",
                   "get",        "partial", "set",       "value",     "where",
                   "yield",      "async",   "await",     "var",       "record",
                   "init"},
      .types = {"bool", "byte", "sbyte", "char", "decimal", "double", "float", "int",
                "uint", "long", "ulong", "object", "short", "ushort", "string", "void"},
      .preprocessor_words = {"using"},
      .preprocessor = true,
      .verbatim = true,
  };
  return syntax;
}

// The keywords of JavaScript and TypeScript alike.
constexpr std::string_view kScriptWords[] = {
    "abstract", "break",      "case",      "catch", "class",    "const",    "continue",
    "debugger", "default",    "delete",    "do",    "else",     "enum",     "export",
    "extends",  "false",      "finally",   "for",   "function", "if",       "implements",
    "in",       "instanceof", "interface", "new",   "null",     "private",  "protected",
    "public",   "return",     "static",    "super", "switch",   "throw",    "this",
    "true",     "try",        "typeof",    "var",   "while",    "with",     "let",
    "import",   "async",      "await",     "yield", "of",       "undefined"};

// JavaScript's besides: the words it once kept for later.
constexpr std::string_view kJavaScriptWords[] = {"final",     "goto",         "native",
                                                 "prototype", "synchronized", "throws",
                                                 "transient", "volatile"};

// TypeScript's besides, for its types and declarations.
constexpr std::string_view kTypeScriptWords[] = {
    "type", "namespace", "declare",   "readonly", "keyof",   "as",
    "is",   "module",    "satisfies", "infer",    "override"};

// Has no types, so no word gets that colour. This table and TypeScript's are the only ones with
// regexes, and so the only ones for which LexLine's after_value makes a difference.
const CFamilySyntax& JavaScriptSyntax() {
  static const CFamilySyntax syntax{
      .keywords = WordSet::Joined({kScriptWords, kJavaScriptWords}),
      .types = {},
      .templates = true,
      .regexes = true,
      .dollar_in_words = true,
  };
  return syntax;
}

// The same switches as JavaScript's table; only the words differ. A change to how templates or
// regular expressions are switched on belongs in both.
const CFamilySyntax& TypeScriptSyntax() {
  static const CFamilySyntax syntax{
      .keywords = WordSet::Joined({kScriptWords, kTypeScriptWords}),
      .types = {"any", "boolean", "number", "string", "void", "never", "unknown",
                "object", "bigint", "symbol"},
      .templates = true,
      .regexes = true,
      .dollar_in_words = true,
  };
  return syntax;
}

// import and package are keywords here, not preprocessor words as in Java. Only backtick strings
// run over several lines: a quoted string without its end stops at the line's end.
const CFamilySyntax& GoSyntax() {
  static const CFamilySyntax syntax{
      .keywords = {"break",     "case",   "chan",    "const",       "continue",
                   "default",   "defer",  "else",    "fallthrough", "for",
                   "func",      "go",     "goto",    "if",          "import",
                   "interface", "map",    "package", "range",       "return",
                   "select",    "struct", "switch",  "type",        "var"},
      .types = {"bool",       "uint8", "uint16", "uint32",  "uint64",  "int8",
                "int16",      "int32", "int64",  "float32", "float64", "complex64",
                "complex128", "byte",  "rune",   "string",  "int",     "uint",
                "uintptr",    "error", "any"},
      .go_raw_strings = true,
  };
  return syntax;
}

// The only table where comments nest. The rust switch also changes how a single quote and the
// point in a number are read. Directives are off, so the # of an attribute is plain punctuation.
const CFamilySyntax& RustSyntax() {
  static const CFamilySyntax syntax{
      .keywords = {"as",    "box",    "break",  "const", "continue", "crate",  "else",
                   "enum",  "extern", "false",  "fn",    "for",      "if",     "impl",
                   "in",    "let",    "loop",   "match", "mod",      "move",   "mut",
                   "pub",   "ref",    "return", "self",  "static",   "struct", "super",
                   "trait", "true",   "type",   "union", "unsafe",   "use",    "where",
                   "while", "async",  "await",  "dyn"},
      .types = {"i8", "u8", "i16", "u16", "i32", "u32", "i64", "u64", "i128", "u128",
                "isize", "usize", "bool", "char", "Self", "f32", "f64", "str"},
      .nested_comments = true,
      .rust = true,
  };
  return syntax;
}

}  // namespace

// Each of these calls builds the word table anew through the public constructor. To get more
// lexers for the same language, NewLexer on an existing one is cheaper, as it shares the table.
std::unique_ptr<Lexer> MakeCLexer() { return std::make_unique<CFamilyLexer>(CSyntax()); }
std::unique_ptr<Lexer> MakeCppLexer() {
  return std::make_unique<CFamilyLexer>(CppSyntax());
}
std::unique_ptr<Lexer> MakeObjectiveCLexer() {
  return std::make_unique<CFamilyLexer>(ObjectiveCSyntax());
}
std::unique_ptr<Lexer> MakeJavaLexer() {
  return std::make_unique<CFamilyLexer>(JavaSyntax());
}
std::unique_ptr<Lexer> MakeCSharpLexer() {
  return std::make_unique<CFamilyLexer>(CSharpSyntax());
}
std::unique_ptr<Lexer> MakeJavaScriptLexer() {
  return std::make_unique<CFamilyLexer>(JavaScriptSyntax());
}
std::unique_ptr<Lexer> MakeTypeScriptLexer() {
  return std::make_unique<CFamilyLexer>(TypeScriptSyntax());
}
std::unique_ptr<Lexer> MakeGoLexer() {
  return std::make_unique<CFamilyLexer>(GoSyntax());
}
std::unique_ptr<Lexer> MakeRustLexer() {
  return std::make_unique<CFamilyLexer>(RustSyntax());
}

}  // namespace vekpage
