#ifndef VEKPAGE_TEXT_ASCII_BYTES_H_
#define VEKPAGE_TEXT_ASCII_BYTES_H_

// Tests of every byte of a text, eight bytes a step: most lines of a listing
// are plain ASCII, and these tests are what decides that they take the
// short way.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace vekpage {

namespace ascii_bytes {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// Some byte of `word` is below `n` (n <= 128).
constexpr bool AnyBelow(std::uint64_t word, unsigned n) {
  return ((word - kOnes * n) & ~word & kHighBits) != 0;
}
// Some byte of `word` is above `n` (n <= 127).
constexpr bool AnyAbove(std::uint64_t word, unsigned n) {
  return (((word + kOnes * (127 - n)) | word) & kHighBits) != 0;
}
// Some byte of `word` is `b`.
constexpr bool AnyIs(std::uint64_t word, unsigned char b) {
  return AnyBelow(word ^ (kOnes * b), 1);
}

// True when `test` holds for no word of `text`, its last bytes read as a
// word padded with `pad` (a byte the test passes).
template <typename Test>
bool NoWord(std::string_view text, unsigned char pad, Test test) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (test(word)) return false;
  }
  if (i == text.size()) return true;
  // The last bytes go into the word in a register: a copy of fewer than
  // eight bytes into memory read back as one word stalls the load, which
  // costs more than the test on a short text (a highlighted token).
  std::uint64_t word = kOnes * pad;
  for (unsigned shift = 0; i < text.size(); ++i, shift += 8) {
    word ^= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i]) ^ pad)
            << shift;
  }
  return !test(word);
}

}  // namespace ascii_bytes

// Every byte of `text` is printable ASCII (0x20 to 0x7E). True when empty.
inline bool IsPrintableAscii(std::string_view text) {
  return ascii_bytes::NoWord(text, ' ', [](std::uint64_t word) {
    return ascii_bytes::AnyBelow(word, 0x20) || ascii_bytes::AnyAbove(word, 0x7E);
  });
}

// Every byte of `text` is printable ASCII or a tab. True when empty.
inline bool IsPrintableAsciiOrTab(std::string_view text) {
  return ascii_bytes::NoWord(text, ' ', [](std::uint64_t word) {
    // A tab's byte becomes a printable one (0x29) before the test: the high
    // bit of each byte of `zero` is set where `word` has a tab.
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t tabs = word ^ (ascii_bytes::kOnes * '\t');
    const std::uint64_t zero = ~(((tabs & kLow7) + kLow7) | tabs | kLow7);
    word |= (zero >> 7) * 0x20;
    return ascii_bytes::AnyBelow(word, 0x20) || ascii_bytes::AnyAbove(word, 0x7E);
  });
}

// Every byte of `text` is ASCII (below 0x80) and none is `a` or `b`. True
// when empty.
inline bool IsAsciiWithout(std::string_view text, unsigned char a, unsigned char b) {
  return ascii_bytes::NoWord(text, ' ', [a, b](std::uint64_t word) {
    return (word & ascii_bytes::kHighBits) != 0 || ascii_bytes::AnyIs(word, a) ||
           ascii_bytes::AnyIs(word, b);
  });
}

}  // namespace vekpage

#endif  // VEKPAGE_TEXT_ASCII_BYTES_H_
