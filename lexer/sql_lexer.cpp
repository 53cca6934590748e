// SQL. The state between lines is the /* */ comment that is open.

#include "lexer/sql_lexer.h"

#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

// Held in state_.mode from one line to the next while a block comment is open, so lines must be
// lexed in order, or from a restored state.
constexpr std::uint32_t kInComment = 1;

// Built on the first call and shared by every SqlLexer. Entries are compared with whole words, so
// a new one must be a single word.
const WordSet& Keywords() {
  static const WordSet words(
      {"all", "asc", "as", "alter", "and", "add", "auto_increment", "between", "binary",
       "both", "by", "boolean", "change", "check", "columns", "column", "cross", "create",
       "databases", "database", "data", "delayed", "describe", "desc", "distinct",
       "delete", "drop", "default", "enclosed", "escaped", "exists", "explain", "fields",
       "field", "flush", "for", "foreign", "function", "from", "group", "grant", "having",
       "ignore", "index", "infile", "insert", "inner", "into", "identified", "in", "is",
       "if", "join", "keys", "kill", "key", "leading", "like", "limit", "lines", "load",
       "local", "lock", "low_priority", "left", "language", "modify", "natural", "not",
       "null", "nextval", "optimize", "option", "optionally", "order", "outfile", "or",
       "outer", "on", "procedure", "procedural", "primary", "read", "references",
       "regexp", "rename", "replace", "return", "revoke", "rlike", "right", "show",
       "soname", "status", "straight_join", "select", "setval", "set", "tables",
       "terminated", "to", "trailing", "truncate", "table", "temporary", "trigger",
       "trusted", "union", "unique", "unlock", "use", "using", "update", "values",
       "variables", "view", "with", "write", "where", "zerofill", "type", "xor",
       // Standard words that the library's list lacks.
       "begin", "case", "commit", "constraint", "else", "end", "rollback", "then",
       "transaction", "when"},
      true);
  return words;
}

// LexLine asks this set before Keywords, so a word in both, such as binary, comes out as a type.
const WordSet& Types() {
  static const WordSet words(
      {"varchar", "tinyint", "text", "date", "smallint", "mediumint", "int", "bigint",
       "float", "double", "decimal", "datetime", "timestamp", "time", "year", "unsigned",
       "char", "tinyblob", "tinytext", "blob", "mediumblob", "mediumtext", "longblob",
       "longtext", "enum", "bool", "binary", "varbinary",
       // Standard types that the library's list lacks.
       "integer", "numeric", "real"},
      true);
  return words;
}

class SqlLexer : public OwnLexer {
 public:
  // The new lexer starts with a state of its own; a comment open in this one is not carried over.
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<SqlLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    std::size_t i = 0;
    if (state_.mode == kInComment) i = Comment(line, 0, 0, runs);
    while (i < size) {
      const char c = line[i];
      const char next = i + 1 < size ? line[i + 1] : '\0';
      const auto u = static_cast<unsigned char>(c);
      // These comments end with their line, so state_ stays as it is and the next line starts
      // outside any comment.
      if ((c == '-' && next == '-') || c == '#' || (c == '/' && next == '/')) {
        runs.Add(i, size, TokenKind::kComment);
        return;
      }
      if (c == '/' && next == '*') {
        // Set before the search for the end: Comment clears it again if the close is on this line,
        // else it stays for the next one.
        state_.mode = kInComment;
        i = Comment(line, i, 2, runs);
        continue;
      }
      if (c == '\'' || c == '"' || c == '`') {
        std::size_t k = i + 1;
        while (k < size) {
          // A backslash takes the following byte with it, so \" does not end a string in double
          // quotes. Within single quotes it is an ordinary byte.
          if (c != '\'' && line[k] == '\\') {
            k += 2;
            continue;
          }
          if (line[k] == c) {
            // In 'it''s' the quote at 3 is followed by another, so k jumps to 5 and the string
            // ends with the quote at 6. This holds for all three quote characters.
            if (k + 1 < size && line[k + 1] == c) {
              k += 2;  // a doubled quote is one inside
              continue;
            }
            break;
          }
          ++k;
        }
        // k stands on the closing quote, or at size or one past it when the string is not closed
        // or ends in a backslash; the clamp keeps the run within the line. An unclosed string is
        // not carried to the next line.
        const std::size_t end = std::min(k + 1, size);
        runs.Add(i, end, TokenKind::kString);
        i = end;
        continue;
      }
      if (IsDigit(u)) {
        i = ScanDecimalOrWord(line, i, runs);
        continue;
      }
      if (IsWordByte(u)) {
        const std::size_t end = WordEnd(line, i);
        const std::string_view word = line.substr(i, end - i);
        if (Types().Contains(word)) {
          runs.Add(i, end, TokenKind::kType);
        } else if (Keywords().Contains(word)) {
          runs.Add(i, end, TokenKind::kKeyword);
        }
        // A word in neither set gets no run and stays plain, but is still skipped whole, so the
        // "in" of "within" is not taken for a keyword.
        i = end;
        continue;
      }
      ++i;
    }
  }

 private:
  std::size_t Comment(std::string_view line, std::size_t begin, std::size_t opening,
                      Runs& runs) {
    const std::size_t end = line.find("*/", begin + opening);
    if (end == std::string_view::npos) {
      runs.Add(begin, line.size(), TokenKind::kComment);
      // state_ is left alone here, which keeps the comment open for the next line, an empty one
      // included.
      return line.size();
    }
    runs.Add(begin, end + 2, TokenKind::kComment);
    state_ = OwnState();
    return end + 2;
  }
};

}  // namespace

std::unique_ptr<Lexer> MakeSqlLexer() { return std::make_unique<SqlLexer>(); }

}  // namespace vekpage
