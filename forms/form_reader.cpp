#include "forms/form_reader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form_file.h"
#include "forms/form_float.h"
#include "source/byte_source.h"
#include "source/source_errors.h"
#include "text/utf8.h"

namespace vekpage {
namespace {

constexpr std::size_t kInputBufferSize = 64 * 1024;
constexpr std::size_t kCharsPerLine = 64;  // of a long string
constexpr std::size_t kBytesPerLine = 32;  // of binary data
constexpr char kLineEnd[] = "\r\n";

// Buffered reading of the form file. Lengths stored in the file are never
// trusted for an allocation: long values are gathered piece by piece as the
// bytes arrive, so memory stays in proportion to the bytes really there.
class Input {
 public:
  explicit Input(ByteSource& source) : source_(source), buffer_(kInputBufferSize) {}

  bool AtEnd() { return pos_ == size_ && !Fill(); }

  std::uint8_t Peek() {
    if (AtEnd()) throw EReadError(kStreamReadError);
    return static_cast<std::uint8_t>(buffer_[pos_]);
  }

  std::uint8_t Byte() {
    const std::uint8_t byte = Peek();
    ++pos_;
    return byte;
  }

  void Bytes(void* target, std::size_t n) {
    auto* out = static_cast<unsigned char*>(target);
    while (n > 0) {
      if (AtEnd()) throw EReadError(kStreamReadError);
      const std::size_t take = std::min(n, size_ - pos_);
      std::memcpy(out, buffer_.data() + pos_, take);
      pos_ += take;
      out += take;
      n -= take;
    }
  }

  void AppendBytes(std::string& target, std::size_t n) {
    while (n > 0) {
      if (AtEnd()) throw EReadError(kStreamReadError);
      const std::size_t take = std::min(n, size_ - pos_);
      target.append(buffer_.data() + pos_, take);
      pos_ += take;
      n -= take;
    }
  }

  template <typename T>
  T LittleEndian() {
    unsigned char bytes[sizeof(T)];
    Bytes(bytes, sizeof bytes);
    std::uint64_t value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) value = (value << 8) | bytes[i];
    return static_cast<T>(value);
  }

 private:
  bool Fill() {
    if (ended_) return false;
    std::size_t got = 0;
    try {
      got = source_.Read(buffer_.data(), buffer_.size());
    } catch (const EInOutError&) {
      throw EReadError(kStreamReadError);
    }
    if (got == 0 || got > buffer_.size()) {
      ended_ = true;
      return false;
    }
    pos_ = 0;
    size_ = got;
    return true;
  }

  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
};

std::string DecimalText(std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool IsInteger(std::uint8_t kind) {
  return kind == static_cast<std::uint8_t>(FormValueKind::kInt8) ||
         kind == static_cast<std::uint8_t>(FormValueKind::kInt16) ||
         kind == static_cast<std::uint8_t>(FormValueKind::kInt32);
}

// One character of a string as the quoted form writes it: inside quotes
// when plain (a byte as stored, or a code point in UTF-8), else as #code (a
// control character, a quote, a lone surrogate, a byte that is no part of
// valid UTF-8).
struct QuotedChar {
  std::uint32_t code;
  bool plain;
  bool wide;  // a code point, written in UTF-8; else a byte as it is
};

QuotedChar ByteChar(std::uint8_t byte) { return {byte, byte >= 32 && byte != '\'', false}; }

QuotedChar WideChar(std::uint32_t code, bool coded) {
  return {code, !coded && code >= 32 && code != '\'', true};
}

// Writes the text description of one form stream while reading it.
class Converter {
 public:
  Converter(ByteSource& input, TextSink& output) : in_(input), out_(output) {}

  void Run() {
    ReadHeader();
    ConvertObject();
  }

  // The resource header and the form stream's signature.
  void ReadHeader() {
    SkipResourceHeader();
    char signature[4];
    for (char& c : signature) {
      if (in_.AtEnd()) throw EReadError(kInvalidStreamFormat);
      c = static_cast<char>(in_.Byte());
    }
    if (std::memcmp(signature, "TPF0", 4) != 0) throw EReadError(kInvalidStreamFormat);
  }

 private:
  // Counts one level of objects, lists, collections and items.
  class Nesting {
   public:
    explicit Nesting(int& depth) : depth_(depth) {
      if (++depth_ > kFormNestingLimit) throw EReadError(kInvalidPropertyValue);
    }
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    int& depth_;
  };

  // 0xFF, type 10 (16-bit), the name (0xFF and a 16-bit ordinal, or text
  // ending in NUL), 16-bit memory flags and the 32-bit data size. The size
  // is not used: the form stream is read for as long as it goes on.
  void SkipResourceHeader() {
    auto next = [&] {
      if (in_.AtEnd()) throw EInvalidImage(kInvalidStreamFormat);
      return in_.Byte();
    };
    if (next() != 0xFF || next() != 10 || next() != 0) {
      throw EInvalidImage(kInvalidStreamFormat);
    }
    std::uint8_t byte = next();
    if (byte == 0xFF) {
      next();
      next();
    } else {
      while (byte != 0) byte = next();
    }
    for (int i = 0; i < 6; ++i) next();
  }

  void Put(std::string_view text) { out_.Write(text); }

  void Indent() {
    const std::string spaces(2 * static_cast<std::size_t>(level_), ' ');
    Put(spaces);
  }

  void NewLine() {
    Put(kLineEnd);
    Indent();
  }

  std::string ShortString() {
    const std::size_t length = in_.Byte();
    std::string text;
    in_.AppendBytes(text, length);
    return text;
  }

  bool EndOfList() { return in_.Peek() == 0; }
  void ReadListEnd() { in_.Byte(); }

  std::int32_t ReadInteger() {
    switch (static_cast<FormValueKind>(in_.Byte())) {
      case FormValueKind::kInt8:
        return in_.LittleEndian<std::int8_t>();
      case FormValueKind::kInt16:
        return in_.LittleEndian<std::int16_t>();
      case FormValueKind::kInt32:
        return in_.LittleEndian<std::int32_t>();
      default:
        throw EReadError(kInvalidPropertyValue);
    }
  }

  void ConvertObject() {
    Nesting nesting(depth_);
    std::uint8_t flags = 0;
    std::int32_t position = 0;
    if ((in_.Peek() & 0xF0) == 0xF0) {
      flags = in_.Byte() & 0x0F;
      if (flags & kFormFlagChildPos) position = ReadInteger();
    }
    const std::string class_name = ShortString();
    const std::string object_name = ShortString();
    std::string head(2 * static_cast<std::size_t>(level_), ' ');
    if (flags & kFormFlagInherited) {
      head += "inherited ";
    } else if (flags & kFormFlagInline) {
      head += "inline ";
    } else {
      head += "object ";
    }
    if (!object_name.empty()) head += object_name + ": ";
    head += class_name;
    if (flags & kFormFlagChildPos) head += " [" + DecimalText(position) + "]";
    head += kLineEnd;
    Put(head);
    ++level_;
    while (!EndOfList()) ConvertProperty();
    ReadListEnd();
    while (!EndOfList()) ConvertObject();
    ReadListEnd();
    --level_;
    Indent();
    Put("end");
    Put(kLineEnd);
  }

  void ConvertProperty() {
    Indent();
    const std::string name = ShortString();
    Put(name);
    Put(" = ");
    ConvertValue();
    Put(kLineEnd);
  }

  void ConvertValue() {
    const auto kind = static_cast<FormValueKind>(in_.Byte());
    switch (kind) {
      case FormValueKind::kList:
        ConvertList();
        break;
      case FormValueKind::kInt8:
        Put(DecimalText(in_.LittleEndian<std::int8_t>()));
        break;
      case FormValueKind::kInt16:
        Put(DecimalText(in_.LittleEndian<std::int16_t>()));
        break;
      case FormValueKind::kInt32:
        Put(DecimalText(in_.LittleEndian<std::int32_t>()));
        break;
      case FormValueKind::kInt64:
        Put(DecimalText(in_.LittleEndian<std::int64_t>()));
        break;
      case FormValueKind::kExtended: {
        unsigned char bytes[10];
        in_.Bytes(bytes, sizeof bytes);
        Put(FormatGeneralFloat(DecodeExtended(bytes), 15));
        break;
      }
      case FormValueKind::kDouble:
        Put(FormatGeneralFloat(DecodeDouble(in_.LittleEndian<std::uint64_t>()), 15));
        break;
      case FormValueKind::kSingle:
        Put(FormatShortestSingle(in_.LittleEndian<std::uint32_t>()));
        Put("s");
        break;
      case FormValueKind::kCurrency:
        // Stored as the amount times 10000; written so, marked with "c".
        Put(DecimalText(in_.LittleEndian<std::int64_t>()));
        Put("c");
        break;
      case FormValueKind::kDate:
        Put(FormatGeneralFloat(DecodeDouble(in_.LittleEndian<std::uint64_t>()), 15));
        Put("d");
        break;
      case FormValueKind::kString:
        PutString(ShortString());
        break;
      case FormValueKind::kLString:
        PutLongString(in_.LittleEndian<std::uint32_t>());
        break;
      case FormValueKind::kWString:
        PutUtf16String(in_.LittleEndian<std::uint32_t>());
        break;
      case FormValueKind::kUtf8String:
        PutUtf8String(in_.LittleEndian<std::uint32_t>());
        break;
      case FormValueKind::kIdent:
        Put(ShortString());
        break;
      case FormValueKind::kFalse:
        Put("False");
        break;
      case FormValueKind::kTrue:
        Put("True");
        break;
      case FormValueKind::kNil:
        Put("nil");
        break;
      case FormValueKind::kNull:
        Put("Null");
        break;
      case FormValueKind::kBinary:
        ConvertBinary();
        break;
      case FormValueKind::kSet:
        ConvertSet();
        break;
      case FormValueKind::kCollection:
        ConvertCollection();
        break;
      default:
        throw EReadError(kInvalidPropertyValue);
    }
  }

  void ConvertList() {
    Nesting nesting(depth_);
    Put("(");
    ++level_;
    while (!EndOfList()) {
      NewLine();
      ConvertValue();
    }
    ReadListEnd();
    --level_;
    Put(")");
  }

  void ConvertBinary() {
    // A negative count holds no bytes.
    const std::int32_t stored = in_.LittleEndian<std::int32_t>();
    std::size_t count = stored > 0 ? static_cast<std::size_t>(stored) : 0;
    const bool multi_line = count >= kBytesPerLine;
    static constexpr char kHex[] = "0123456789ABCDEF";
    Put("{");
    ++level_;
    while (count > 0) {
      if (multi_line) NewLine();
      unsigned char bytes[kBytesPerLine];
      const std::size_t take = std::min(count, kBytesPerLine);
      in_.Bytes(bytes, take);
      char hex[2 * kBytesPerLine];
      for (std::size_t i = 0; i < take; ++i) {
        hex[2 * i] = kHex[bytes[i] >> 4];
        hex[2 * i + 1] = kHex[bytes[i] & 0x0F];
      }
      Put(std::string_view(hex, 2 * take));
      count -= take;
    }
    --level_;
    Put("}");
  }

  void ConvertSet() {
    Put("[");
    for (bool first = true;; first = false) {
      const std::string element = ShortString();
      if (element.empty()) break;
      if (!first) Put(", ");
      Put(element);
    }
    Put("]");
  }

  void ConvertCollection() {
    Nesting nesting(depth_);
    Put("<");
    ++level_;
    while (!EndOfList()) {
      Nesting item(depth_);
      NewLine();
      Put("item");
      if (IsInteger(in_.Peek())) {
        Put(" [");
        Put(DecimalText(ReadInteger()));
        Put("]");
      }
      Put(kLineEnd);
      if (in_.Byte() != static_cast<std::uint8_t>(FormValueKind::kList)) {
        throw EReadError(kInvalidPropertyValue);
      }
      ++level_;
      while (!EndOfList()) ConvertProperty();
      ReadListEnd();
      --level_;
      Indent();
      Put("end");
    }
    ReadListEnd();
    --level_;
    Put(">");
  }

  // The quoted form of the string whose characters `next` gives one by one
  // (false at its end): runs of plain characters in quotes, the others as
  // #code, and a string longer than a line starting one level deeper and
  // going on there in lines of 64 characters joined by " +". Only a line's
  // worth is held, so a long string costs no more memory than a short one.
  template <typename Next>
  void PutQuoted(Next next) {
    std::deque<QuotedChar> ahead;
    // Whether `n` characters are there to be looked at.
    const auto have = [&](std::size_t n) {
      QuotedChar c{};
      while (ahead.size() < n && next(c)) ahead.push_back(c);
      return ahead.size() >= n;
    };
    if (!have(1)) {
      Put("''");
      return;
    }
    ++level_;
    if (have(kCharsPerLine + 1)) NewLine();
    std::size_t i = 0;
    std::size_t line_start = 0;
    std::string piece;
    while (have(1)) {
      piece.clear();
      if (ahead.front().plain) {
        piece += '\'';
        do {
          const QuotedChar c = ahead.front();
          if (c.wide) {
            AppendUtf8(piece, c.code);
          } else {
            piece += static_cast<char>(c.code);
          }
          ahead.pop_front();
          ++i;
        } while (have(1) && ahead.front().plain && i - line_start < kCharsPerLine);
        piece += '\'';
      } else {
        piece += '#';
        piece += DecimalText(ahead.front().code);
        ahead.pop_front();
        ++i;
      }
      Put(piece);
      if (i - line_start >= kCharsPerLine && have(1)) {
        Put(" +");
        NewLine();
        line_start = i;
      }
    }
    --level_;
  }

  // An 8-bit string: every byte one character, bytes of 128 and above as
  // they are stored.
  void PutString(const std::string& text) {
    std::size_t at = 0;
    PutQuoted([&](QuotedChar& c) {
      if (at == text.size()) return false;
      c = ByteChar(static_cast<std::uint8_t>(text[at++]));
      return true;
    });
  }

  // An 8-bit string of `length` bytes, read as it is written.
  void PutLongString(std::uint32_t length) {
    PutQuoted([&](QuotedChar& c) {
      if (length == 0) return false;
      --length;
      c = ByteChar(in_.Byte());
      return true;
    });
  }

  // A wide string of `units` UTF-16 units (little-endian), read as it is
  // written: a pair of surrogates is one code point, a lone one a #code.
  void PutUtf16String(std::uint32_t units) {
    std::optional<std::uint32_t> pending;  // a unit read ahead, not yet used
    const auto unit = [&] {
      --units;
      const std::uint32_t low = in_.Byte();
      return low | (static_cast<std::uint32_t>(in_.Byte()) << 8);
    };
    PutQuoted([&](QuotedChar& c) {
      if (!pending && units == 0) return false;
      const std::uint32_t u = pending ? *pending : unit();
      pending.reset();
      if (u >= 0xD800 && u < 0xDC00 && units > 0) {
        const std::uint32_t after = unit();
        if (after >= 0xDC00 && after < 0xE000) {
          c = WideChar(0x10000 + ((u - 0xD800) << 10) + (after - 0xDC00), false);
          return true;
        }
        pending = after;
      }
      c = WideChar(u, u >= 0xD800 && u < 0xE000);
      return true;
    });
  }

  // A UTF-8 string of `length` bytes, read as it is written: a byte that is
  // no part of valid UTF-8 is a #code.
  void PutUtf8String(std::uint32_t length) {
    std::string window;  // the next bytes, at most one character's worth
    PutQuoted([&](QuotedChar& c) {
      while (window.size() < 4 && length > 0) {
        --length;
        window += static_cast<char>(in_.Byte());
      }
      if (window.empty()) return false;
      const Utf8Char decoded = DecodeUtf8At(window, 0);
      if (decoded.length != 0) {
        c = WideChar(decoded.code, false);
        window.erase(0, decoded.length);
      } else {
        c = WideChar(static_cast<unsigned char>(window[0]), true);
        window.erase(0, 1);
      }
      return true;
    });
  }

  Input in_;
  TextSink& out_;
  int level_ = 0;
  int depth_ = 0;
};

}  // namespace

void FormResourceToText(ByteSource& input, TextSink& output) {
  Converter converter(input, output);
  converter.Run();
}

namespace {

class NoText : public TextSink {
 public:
  void Write(std::string_view) override {}
};

}  // namespace

void ReadFormThrough(ByteSource& input) {
  NoText no_text;
  FormResourceToText(input, no_text);
}

bool BeginsAsFormResource(ByteSource& input) {
  NoText no_text;
  try {
    Converter(input, no_text).ReadHeader();
    return true;
  } catch (const std::exception&) {
    // Unreadable or not a form: either way nothing says it is one.
    return false;
  }
}

}  // namespace vekpage
