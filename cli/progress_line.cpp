#include "cli/progress_line.h"

#include "text/utf8.h"

namespace vekpage {
namespace {

// The byte offset where the first `count` characters of `text` end.
std::size_t PrefixBytes(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  std::size_t seen = 0;
  while (i < text.size()) {
    if (!IsUtf8Continuation(text[i])) {
      if (seen == count) break;
      ++seen;
    }
    ++i;
  }
  return i;
}

// The byte offset where the last `count` characters of `text` begin.
std::size_t SuffixStart(std::string_view text, std::size_t count) {
  std::size_t i = text.size();
  std::size_t seen = 0;
  while (i > 0 && seen < count) {
    --i;
    if (!IsUtf8Continuation(text[i])) ++seen;
  }
  // A cut inside a sequence would leave continuation bytes in front.
  while (i < text.size() && IsUtf8Continuation(text[i])) ++i;
  return i;
}

}  // namespace

std::string FitStatusText(std::string_view prefix, std::string_view name, int width) {
  const std::size_t limit = width > 0 ? static_cast<std::size_t>(width) : 0;
  const std::size_t prefix_chars = CountUtf8Chars(prefix);
  if (prefix_chars >= limit) {
    return std::string(prefix.substr(0, PrefixBytes(prefix, limit)));
  }
  const std::size_t room = limit - prefix_chars;
  std::string text(prefix);
  if (CountUtf8Chars(name) <= room) {
    text += name;
  } else if (room <= 3) {
    text += std::string(room, '.');
  } else {
    text += "...";
    text += name.substr(SuffixStart(name, room - 3));
  }
  return text;
}

ProgressLine::ProgressLine(std::ostream& out, int columns)
    : out_(out), width_(columns >= 2 ? columns - 1 : 79) {}

void ProgressLine::Show(std::string_view text) {
  const std::size_t bytes = PrefixBytes(text, static_cast<std::size_t>(width_));
  const std::string_view cut = text.substr(0, bytes);
  const std::size_t chars = CountUtf8Chars(cut);
  out_ << '\r' << cut;
  // Blanks over the rest of a longer previous text.
  if (chars < shown_) out_ << std::string(shown_ - chars, ' ');
  out_.flush();
  shown_ = chars;
}

void ProgressLine::Erase() {
  if (shown_ == 0) return;
  out_ << '\r' << std::string(shown_, ' ') << '\r';
  out_.flush();
  shown_ = 0;
}

}  // namespace vekpage
