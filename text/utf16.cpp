/*
 * Turns UTF-16 bytes into UTF-8 in two stages: Feed pairs bytes into code units, and Unit pairs
 * surrogates into characters and appends them. What a piece leaves unfinished waits in
 * pending_byte_ and high_ for the next Feed. Finish has to follow the last piece, or whatever
 * still waits there never reaches the output.
 */
#include "text/utf16.h"

#include "text/utf8.h"

namespace vekpage {

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<Utf16Order> Utf16ByteOrderMark(std::string_view head) {
  // Both bytes are read below, so a shorter head has to leave here.
  if (head.size() < kUtf16MarkSize) return std::nullopt;
  const auto first = static_cast<unsigned char>(head[0]);
  const auto second = static_cast<unsigned char>(head[1]);
  if (first == 0xFF && second == 0xFE) return Utf16Order::kLittleEndian;
  if (first == 0xFE && second == 0xFF) return Utf16Order::kBigEndian;
  return std::nullopt;
}

void Utf16Decoder::Unit(char16_t unit, std::string& out) {
  if (high_ != 0) {
    if (IsLowSurrogate(unit)) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      const char32_t code =
          0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (unit - 0xDC00);
      high_ = 0;
      AppendUtf8(out, code);
      return;
    }
    // The pair is broken; the unit that broke it is read on its own.
    high_ = 0;
    AppendUtf8(out, kReplacementCharacter);
  }
  // Also reached after a broken pair, so a second high surrogate starts a new one: D83D D83D DE00
  // gives U+FFFD, then U+1F600.
  if (IsHighSurrogate(unit)) {
    high_ = unit;
  } else if (IsLowSurrogate(unit)) {
    AppendUtf8(out, kReplacementCharacter);
  } else {
    AppendUtf8(out, unit);
  }
}

void Utf16Decoder::Feed(std::string_view bytes, std::string& out) {
  std::size_t at = 0;
  // An empty piece leaves the waiting byte where it is.
  if (pending_byte_ >= 0 && !bytes.empty()) {
    const auto first = static_cast<unsigned char>(pending_byte_);
    const auto second = static_cast<unsigned char>(bytes[0]);
    pending_byte_ = -1;
    at = 1;
    Unit(order_ == Utf16Order::kLittleEndian ? static_cast<char16_t>(first | second << 8)
                                             : static_cast<char16_t>(first << 8 | second),
         out);
  }
  // An estimate only: a unit of two bytes can take three in UTF-8, and the string then grows
  // further.
  out.reserve(out.size() + bytes.size());
  for (; at + 1 < bytes.size(); at += 2) {
    const auto a = static_cast<unsigned char>(bytes[at]);
    const auto b = static_cast<unsigned char>(bytes[at + 1]);
    Unit(order_ == Utf16Order::kLittleEndian ? static_cast<char16_t>(a | b << 8)
                                             : static_cast<char16_t>(a << 8 | b),
         out);
  }
  // At most one byte is left over. It is stored as 0 to 255, which keeps it distinct from -1.
  if (at < bytes.size()) pending_byte_ = static_cast<unsigned char>(bytes[at]);
}

void Utf16Decoder::Finish(std::string& out) {
  // Both can be waiting at once, and then two U+FFFD are written.
  if (high_ != 0) AppendUtf8(out, kReplacementCharacter);
  if (pending_byte_ >= 0) AppendUtf8(out, kReplacementCharacter);
  high_ = 0;
  pending_byte_ = -1;
}

std::string DecodeUtf16(std::string_view bytes, Utf16Order order) {
  Utf16Decoder decoder(order);
  std::string out;
  decoder.Feed(bytes, out);
  decoder.Finish(out);
  return out;
}

}  // namespace vekpage
