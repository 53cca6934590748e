// The shells. The state between lines is the string that is open, or the
// here-document with its word (state_.word; depth 1 when its lines may be
// indented by tabs, <<-).

#include "lexer/shell_lexer.h"

#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

// The words of sh and bash, also those of a Makefile's recipe lines.
const WordSet& ShellKeywords() {
  static const WordSet words(
      {"alias",   "bg",       "bind",     "break",    "builtin", "caller", "case",
       "command", "compgen",  "complete", "continue", "declare", "dirs",   "disown",
       "do",      "done",     "elif",     "else",     "enable",  "esac",   "eval",
       "exec",    "exit",     "export",   "false",    "fc",      "fg",     "fi",
       "for",     "getopts",  "hash",     "help",     "history", "if",     "in",
       "jobs",    "let",      "local",    "logout",   "popd",    "printf", "pushd",
       "read",    "readonly", "return",   "select",   "set",     "shift",  "shopt",
       "source",  "suspend",  "test",     "then",     "times",   "trap",   "true",
       "type",    "typeset",  "umask",    "unalias",  "unset",   "until",  "wait",
       "while"});
  return words;
}

namespace {

enum Mode : std::uint32_t {
  kCode = 0,
  kDouble,   // "..." open
  kSingle,   // '...' open
  kHereDoc,  // the lines of a here-document
};

const WordSet& ZshKeywords() {
  static const WordSet words(
      {"alias",     "always",    "autoload",     "bg",         "bindkey",
       "break",     "builtin",   "bye",          "cap",        "case",
       "cd",        "chdir",     "clone",        "command",    "comparguments",
       "compcall",  "compctl",   "compdescribe", "compfiles",  "compgroups",
       "compquote", "comptags",  "comptry",      "compvalues", "continue",
       "declare",   "dirs",      "disable",      "disown",     "do",
       "echo",      "echotc",    "echoti",       "elif",       "else",
       "emulate",   "enable",    "esac",         "eval",       "exec",
       "exit",      "export",    "false",        "fc",         "fg",
       "fi",        "float",     "for",          "foreach",    "function",
       "functions", "getcap",    "getln",        "getopts",    "hash",
       "history",   "if",        "in",           "integer",    "jobs",
       "kill",      "let",       "limit",        "local",      "log",
       "logout",    "nocorrect", "noglob",       "none",       "popd",
       "print",     "printf",    "pushd",        "pushln",     "pwd",
       "r",         "read",      "readonly",     "rehash",     "repeat",
       "return",    "sched",     "select",       "set",        "setcap",
       "setopt",    "shift",     "source",       "stat",       "suspend",
       "test",      "then",      "time",         "times",      "trap",
       "true",      "ttyctl",    "type",         "typeset",    "ulimit",
       "umask",     "unalias",   "unfunction",   "unhash",     "unlimit",
       "unset",     "unsetopt",  "until",        "vared",      "wait",
       "whence",    "where",     "which",        "while",      "zcompile",
       "zformat",   "zftp",      "zle",          "zmodload",   "zparseopts",
       "zprof",     "zpty",      "zregexparse",  "zsocket",    "zstyle",
       "ztcp"});
  return words;
}

bool IsAlpha(char c) { return IsLetter(static_cast<unsigned char>(c)); }

// Where a # begins a comment: at the start of a word.
bool StartsWord(std::string_view line, std::size_t i) {
  if (i == 0) return true;
  const char c = line[i - 1];
  return IsBlank(static_cast<unsigned char>(c)) || c == ';' || c == '&' || c == '|' ||
         c == '(' || c == ')';
}

class ShellLexer : public OwnLexer {
 public:
  explicit ShellLexer(const WordSet& keywords) : keywords_(keywords) {}

  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<ShellLexer>(keywords_);
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    const std::size_t size = line.size();
    std::size_t i = 0;
    if (state_.mode == kHereDoc) {
      std::string_view body = line;
      if (state_.depth == 1) {
        while (!body.empty() && body.front() == '\t') body.remove_prefix(1);
      }
      runs.Add(0, size, TokenKind::kString);
      if (body == state_.word) state_ = OwnState();
      return;
    }
    if (state_.mode == kDouble || state_.mode == kSingle) i = String(line, 0, 0, runs);
    // A here-document opened on this line begins with the next one.
    OwnState here;
    while (i < size) {
      const char c = line[i];
      const auto u = static_cast<unsigned char>(c);
      if (c == '\\') {
        i += 2;
        continue;
      }
      if (c == '#' && StartsWord(line, i)) {
        runs.Add(i, size, TokenKind::kComment);
        break;
      }
      if (c == '"' || c == '\'') {
        state_.mode = c == '"' ? kDouble : kSingle;
        i = String(line, i, 1, runs);
        continue;
      }
      if (c == '$') {
        i = Variable(line, i);
        continue;
      }
      if (c == '<' && i + 2 < size && line[i + 1] == '<' && line[i + 2] != '<') {
        i = HereDocument(line, i, here, runs);
        continue;
      }
      if (IsDigit(u)) {
        std::size_t end = i;
        while (end < size && IsDigit(static_cast<unsigned char>(line[end]))) ++end;
        if (end + 1 < size && line[end] == '.' &&
            IsDigit(static_cast<unsigned char>(line[end + 1]))) {
          end += 1;
          while (end < size && IsDigit(static_cast<unsigned char>(line[end]))) ++end;
        }
        if (end < size && IsWordByte(static_cast<unsigned char>(line[end]))) {
          i = WordEnd(line, end);  // 10abc is a word
          continue;
        }
        runs.Add(i, end, TokenKind::kNumber);
        i = end;
        continue;
      }
      if (IsWordByte(u)) {
        const std::size_t end = WordEnd(line, i);
        if (IsKeyword(line, i, end)) runs.Add(i, end, TokenKind::kKeyword);
        i = end;
        continue;
      }
      ++i;
    }
    if (!here.word.empty() && state_.mode == kCode) state_ = here;
  }

 private:
  bool IsKeyword(std::string_view line, std::size_t begin, std::size_t end) const {
    const std::size_t size = line.size();
    // Part of an option or a path: --bind, /usr/bin/test, set-x.
    if (begin > 0 && (line[begin - 1] == '-' || line[begin - 1] == '/')) return false;
    if (end + 1 < size && (line[end] == '-' || line[end] == '/') &&
        IsAlpha(line[end + 1])) {
      return false;
    }
    // A variable being set (test=1), a function's name (test() or
    // function test).
    if (end < size && line[end] == '=') return false;
    const std::size_t after = SkipBlanks(line, end);
    if (after + 1 < size && line[after] == '(' && line[after + 1] == ')') return false;
    const std::string_view word = line.substr(begin, end - begin);
    if (word == "function" && after > end && after < size &&
        IsWordStart(static_cast<unsigned char>(line[after]))) {
      return false;
    }
    return keywords_.Contains(word) && !AfterFunction(line, begin);
  }

  // The name after "function ".
  static bool AfterFunction(std::string_view line, std::size_t begin) {
    std::size_t k = begin;
    while (k > 0 && IsBlank(static_cast<unsigned char>(line[k - 1]))) --k;
    if (k == begin || k < 8) return false;
    return line.substr(k - 8, 8) == "function" &&
           (k == 8 || !IsWordByte(static_cast<unsigned char>(line[k - 9])));
  }

  // A variable or a substitution from the $ at `i`: its name is plain; what
  // is inside $( ) or ${ } with blanks is lexed as code.
  static std::size_t Variable(std::string_view line, std::size_t i) {
    if (i + 1 >= line.size()) return line.size();
    if (const std::size_t end = VariableEnd(line, i); end != 0) return end;
    const char next = line[i + 1];
    if (next == '\'' || next == '"' || IsBlank(static_cast<unsigned char>(next)))
      return i + 1;
    return i + 2;  // $1, $#, $?, $$
  }

  // The string of state_.mode from `begin` (its quote there when `opening`
  // is 1) to its end; back to code when it ends. Returns where code goes on.
  std::size_t String(std::string_view line, std::size_t begin, std::size_t opening,
                     Runs& runs) {
    const char quote = state_.mode == kDouble ? '"' : '\'';
    const std::size_t size = line.size();
    std::size_t i = begin + opening;
    while (i < size) {
      if (quote == '"' && line[i] == '\\') {
        i += 2;
        continue;
      }
      if (line[i] == quote) {
        runs.Add(begin, i + 1, TokenKind::kString);
        state_ = OwnState();
        return i + 1;
      }
      ++i;
    }
    runs.Add(begin, size, TokenKind::kString);
    return size;
  }

  // << at `i`: the here-document's word, kept in `here` for the next line
  // (the first of a line counts). Returns where code goes on.
  static std::size_t HereDocument(std::string_view line, std::size_t i, OwnState& here,
                                  Runs& runs) {
    const std::size_t size = line.size();
    std::size_t k = i + 2;
    const bool tabs = k < size && line[k] == '-';
    if (tabs) ++k;
    k = SkipBlanks(line, k);
    std::string word;
    const std::size_t word_begin = k;
    while (k < size) {
      const char c = line[k];
      if (c == '\'' || c == '"') {
        const std::size_t end = line.find(c, k + 1);
        if (end == std::string_view::npos) return i + 2;
        word.append(line.substr(k + 1, end - k - 1));
        k = end + 1;
      } else if (c == '\\' && k + 1 < size) {
        word += line[k + 1];
        k += 2;
      } else if (IsWordByte(static_cast<unsigned char>(c)) || c == '-' || c == '.' ||
                 c == '!' || c == '@' || c == '%' || c == '+' || c == ',' || c == ':') {
        word += c;
        ++k;
      } else {
        break;
      }
    }
    if (word.empty()) return i + 2;
    if (here.word.empty()) here = {kHereDoc, tabs ? 1u : 0u, word};
    // The word is shown as the string it opens.
    runs.Add(word_begin, k, TokenKind::kString);
    return k;
  }

  const WordSet& keywords_;
};

}  // namespace

std::unique_ptr<Lexer> MakeShellLexer() {
  return std::make_unique<ShellLexer>(ShellKeywords());
}
std::unique_ptr<Lexer> MakeZshLexer() {
  return std::make_unique<ShellLexer>(ZshKeywords());
}

}  // namespace vekpage
