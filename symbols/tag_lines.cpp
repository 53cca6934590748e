/*
 * Turns ctags' JSON lines into Definitions in one pass from front to back. ReadTagLines cuts a
 * text at its line ends and gives each piece to ReadTagLine, which moves an ObjectReader over it
 * and lets the first character of a value choose the method that reads it. The reader's methods
 * share one position, and a failed String or Number may leave it in the middle of a value. So
 * ReadTagLine gives up the line at such a failure and does not try again.
 */
#include "symbols/tag_lines.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "text/utf8.h"

namespace vekpage {

namespace {

// A reader of one flat JSON object, front to back.
class ObjectReader {
 public:
  explicit ObjectReader(std::string_view text) : text_(text) {}

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\n')) {
      ++pos_;
    }
  }
  // On a mismatch only blanks are passed, so the caller may try another character next:
  // ReadTagLine asks for ',' and then for '}'.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ == text_.size();
  }
  // The '\0' at the end of the text starts no value, so a line that is cut short fails in
  // whichever method is tried next.
  char Peek() {
    SkipBlanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }

  // A string in double quotes, its escapes undone (\u as UTF-8).
  bool String(std::string& out) {
    if (!Take('"')) return false;
    out.clear();
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      // The cast matters where char is signed: bytes of UTF-8 from 0x80 up would be negative there
      // and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          std::uint32_t code = 0;
          if (!Hex4(code)) return false;
          // A high surrogate takes the low one after it.
          if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (pos_ + 1 >= text_.size() || text_[pos_] != '\\' || text_[pos_ + 1] != 'u')
              return false;
            pos_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            // A low surrogate with no high one before it is no character and has no UTF-8 form.
            return false;
          }
          AppendUtf8(out, static_cast<char32_t>(code));
          break;
        }
        default:
          return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  // A number; `integer` is set when it is a whole number that fits.
  bool Number(std::optional<long long>& integer) {
    SkipBlanks();
    const std::size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const std::size_t digits = pos_;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    if (pos_ == digits) return false;
    bool whole = true;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      whole = false;
      ++pos_;
      const std::size_t fraction = pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      if (pos_ == fraction) return false;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      whole = false;
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      const std::size_t exponent = pos_;
      while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
      if (pos_ == exponent) return false;
    }
    // A fraction, an exponent or a value too large for long long leaves this empty while the
    // number still counts as read. So -1.5e3 passes in a skipped field, but not as a line.
    integer.reset();
    if (whole) {
      long long value = 0;
      const char* first = text_.data() + start;
      const char* last = text_.data() + pos_;
      const auto [p, ec] = std::from_chars(first, last, value);
      if (ec == std::errc() && p == last) integer = value;
    }
    return true;
  }

  bool Word(std::string_view word) {
    SkipBlanks();
    // substr cuts at the end of the text, so a remainder shorter than the word compares unequal.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

 private:
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  bool Hex4(std::uint32_t& code) {
    if (pos_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      // Each digit moves the earlier ones up four bits: 00e9 gives 0, 0, 0xE, then 0xE9.
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  // A view, not a copy: the text must outlive the reader.
  std::string_view text_;
  // Never beyond text_.size(); past it, the substr in Word would throw.
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Definition> ReadTagLine(std::string_view line) {
  ObjectReader reader(line);
  if (!reader.Take('{')) return std::nullopt;
  Definition definition;
  std::string type;
  // Kept apart from the name itself, so that an empty name still counts as given.
  bool named = false;
  if (reader.Peek() != '}') {
    std::string key;
    std::string text;
    do {
      // A comma must be followed by another key, so a trailing comma fails here.
      if (!reader.String(key) || !reader.Take(':')) return std::nullopt;
      const char first = reader.Peek();
      if (first == '"') {
        if (!reader.String(text)) return std::nullopt;
        // The value is read before its key is looked at, so unknown keys are checked and dropped.
        // When a key comes twice, the later value stays.
        if (key == "_type") {
          type = text;
        } else if (key == "name") {
          definition.name = text;
          named = true;
        } else if (key == "kind") {
          definition.kind = text;
        } else if (key == "scope") {
          definition.scope = text;
        } else if (key == "language") {
          definition.language = text;
        } else if (key == "path") {
          definition.path = text;
        }
      } else if (first == '-' || (first >= '0' && first <= '9')) {
        std::optional<long long> number;
        if (!reader.Number(number)) return std::nullopt;
        if (key == "line" || key == "end") {
          // An "end" of 0 also drops the line, although 0 is what a Definition holds when no end
          // is known.
          if (!number || *number < 1) return std::nullopt;
          (key == "line" ? definition.line : definition.end) = *number;
        }
      } else if (!reader.Word("true") && !reader.Word("false") && !reader.Word("null")) {
        // Nested objects and arrays end here too.
        return std::nullopt;
      }
    } while (reader.Take(','));
  }
  if (!reader.Take('}') || !reader.AtEnd()) return std::nullopt;
  // Checked only after the whole object is read, as the fields may come in any order.
  if (type != "tag" || !named || definition.line < 1) return std::nullopt;
  // An end before the start says nothing of where the definition ends.
  if (definition.end < definition.line) definition.end = 0;
  return definition;
}

std::vector<Definition> ReadTagLines(std::string_view text) {
  std::vector<Definition> definitions;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (std::optional<Definition> definition = ReadTagLine(text.substr(0, end)))
      definitions.push_back(std::move(*definition));
    // With no line end left, npos + 1 would wrap to 0, remove nothing and loop forever.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return definitions;
}

}  // namespace vekpage
