// Unified diffs. A hunk header gives the lines of the hunk, old and new; the
// lexer counts them down, so that inside a hunk every line is content
// whatever it begins with ("--- x" is a removed "-- x"), and outside one the
// file headers are told by their words. A hunk header that gives no counts
// (a combined diff's "@@@", or one edited by hand) leaves the lexer taking
// lines by their first byte until the next header.

#include "lexer/diff_lexer.h"

#include <charconv>

#include "lexer/lexer_scan.h"
#include "lexer/own_lexer.h"

namespace vekpage {

namespace {

// state_.mode: 0 outside a hunk, kUncounted in a hunk taken line by line,
// else kCounted plus the new lines still to come of a counted hunk, whose old
// lines still to come are state_.depth.
constexpr std::uint32_t kUncounted = 1;
constexpr std::uint32_t kCounted = 2;
constexpr std::uint64_t kMostLines = 0xFFFFFFF0u;

constexpr std::string_view kFileHeaders[] = {
    "diff ",
    "index ",
    "--- ",
    "+++ ",
    "new file mode",
    "deleted file mode",
    "old mode",
    "new mode",
    "similarity index",
    "dissimilarity index",
    "rename from ",
    "rename to ",
    "copy from ",
    "copy to ",
    "Index: ",
    "Binary files ",
    "GIT binary patch",
};

bool IsFileHeader(std::string_view line) {
  for (std::string_view header : kFileHeaders) {
    if (line.starts_with(header)) return true;
  }
  // Subversion's rule under "Index: ".
  return line.size() >= 20 && line.find_first_not_of('=') == std::string_view::npos;
}

// A counted hunk with `old_lines` and `new_lines` still to come; the state
// outside a hunk when both are 0.
OwnState Counted(std::uint64_t old_lines, std::uint64_t new_lines) {
  if (old_lines == 0 && new_lines == 0) return {};
  return {static_cast<std::uint32_t>(kCounted + new_lines),
          static_cast<std::uint32_t>(old_lines),
          {}};
}

// Reads "N[,M]" at `i`; M is 1 when left out.
bool ReadRange(std::string_view line, std::size_t& i, std::uint64_t& count) {
  std::uint64_t start = 0;
  const char* end = line.data() + line.size();
  auto [p, error] = std::from_chars(line.data() + i, end, start);
  if (error != std::errc() || p == line.data() + i) return false;
  count = 1;
  if (p < end && *p == ',') {
    const char* q = p + 1;
    auto [r, error2] = std::from_chars(q, end, count);
    if (error2 != std::errc() || r == q) return false;
    p = r;
  }
  i = static_cast<std::size_t>(p - line.data());
  return true;
}

// The state after a hunk header "@@ -A[,B] +C[,D] @@...".
OwnState HunkState(std::string_view line) {
  if (line.starts_with("@@@")) return {kUncounted, 0, {}};
  std::size_t i = 2;
  std::uint64_t old_lines = 0;
  std::uint64_t new_lines = 0;
  const OwnState uncounted{kUncounted, 0, {}};
  if (!(i + 1 < line.size() && line[i] == ' ' && line[i + 1] == '-')) return uncounted;
  i += 2;
  if (!ReadRange(line, i, old_lines)) return uncounted;
  if (!(i + 1 < line.size() && line[i] == ' ' && line[i + 1] == '+')) return uncounted;
  i += 2;
  if (!ReadRange(line, i, new_lines)) return uncounted;
  if (old_lines > kMostLines || new_lines > kMostLines) return uncounted;
  return Counted(old_lines, new_lines);
}

class DiffLexer : public OwnLexer {
 public:
  std::unique_ptr<Lexer> NewLexer() const override {
    return std::make_unique<DiffLexer>();
  }

  void LexLine(std::string_view line, std::vector<Token>& tokens) override {
    Runs runs(tokens);
    if (state_.mode >= kCounted) {
      std::uint64_t old_left = state_.depth;
      std::uint64_t new_left = state_.mode - kCounted;
      const char first = line.empty() ? ' ' : line[0];
      bool content = true;
      if (first == ' ' && old_left > 0 && new_left > 0) {
        --old_left;
        --new_left;
      } else if (first == '-' && old_left > 0) {
        runs.Add(0, line.size(), TokenKind::kDeleted);
        --old_left;
      } else if (first == '+' && new_left > 0) {
        runs.Add(0, line.size(), TokenKind::kInserted);
        --new_left;
      } else if (first != '\\') {
        content = false;  // the hunk ends early: a header, or the mail's text
      }
      if (content) {
        state_ = Counted(old_left, new_left);
        return;
      }
      state_ = OwnState();
    }
    if (line.starts_with("@@")) {
      runs.Add(0, line.size(), TokenKind::kHunkHeader);
      state_ = HunkState(line);
      return;
    }
    if (IsFileHeader(line)) {
      runs.Add(0, line.size(), TokenKind::kFileHeader);
      state_ = OwnState();
      return;
    }
    if (state_.mode == kUncounted && !line.empty()) {
      if (line[0] == '-') runs.Add(0, line.size(), TokenKind::kDeleted);
      if (line[0] == '+') runs.Add(0, line.size(), TokenKind::kInserted);
    }
  }
};

}  // namespace

std::unique_ptr<Lexer> MakeDiffLexer() { return std::make_unique<DiffLexer>(); }

bool IsDiffName(std::string_view file_name) {
  const std::size_t slash = file_name.rfind('/');
  const std::string_view base =
      slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  char buffer[8];
  const std::string_view ext = LowerAscii(base.substr(dot + 1), buffer);
  return ext == "diff" || ext == "patch";
}

bool LooksLikeDiff(std::string_view first_line) {
  if (first_line.starts_with("diff --git ") || first_line.starts_with("Index: ") ||
      first_line.starts_with("@@ -")) {
    return true;
  }
  if (first_line.starts_with("--- ") && first_line.size() > 4 && first_line[4] != ' ') {
    return true;
  }
  // git format-patch: "From 0123...(40 hex digits) Mon Sep 17 00:00:00 2001";
  // git log -p and git show: "commit 0123...".
  for (const std::string_view start :
       {std::string_view("From "), std::string_view("commit ")}) {
    if (!first_line.starts_with(start)) continue;
    const std::string_view rest = first_line.substr(start.size());
    if (rest.size() < 40) return false;
    for (std::size_t i = 0; i < 40; ++i) {
      if (!IsHexDigit(static_cast<unsigned char>(rest[i]))) return false;
    }
    return rest.size() == 40 || rest[40] == ' ';
  }
  return false;
}

}  // namespace vekpage
