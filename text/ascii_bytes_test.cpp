#include "text/ascii_bytes.h"

#include <string>

#include "gtest/gtest.h"

namespace vekpage {
namespace {

// Each byte value at every place of texts of 1 to 17 bytes (the words' ends
// and a tail of every length), against the test a byte at a time.
TEST(AsciiBytesTest, EveryByteAtEveryPlace) {
  for (std::size_t length = 1; length <= 17; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      for (unsigned value = 0; value < 256; ++value) {
        std::string text(length, 'a');
        text[at] = static_cast<char>(value);
        const bool printable = value >= 0x20 && value <= 0x7E;
        const bool plain = value < 0x80 && value != '\t' && value != 0x1A;
        ASSERT_EQ(IsPrintableAscii(text), printable)
            << length << " " << at << " " << value;
        ASSERT_EQ(IsAsciiWithout(text, '\t', 0x1A), plain)
            << length << " " << at << " " << value;
        ASSERT_EQ(IsPrintableAsciiOrTab(text), printable || value == '\t')
            << length << " " << at << " " << value;
      }
    }
  }
}

TEST(AsciiBytesTest, EmptyAndLongTexts) {
  EXPECT_TRUE(IsPrintableAscii(""));
  EXPECT_TRUE(IsAsciiWithout("", '\t', 0x1A));
  EXPECT_TRUE(IsPrintableAsciiOrTab(""));
  // Tabs side by side and next to the bytes around them: 0x08, 0x0A.
  EXPECT_TRUE(IsPrintableAsciiOrTab("\t\t\t\t\t\t\t\t\t~ \t"));
  EXPECT_FALSE(IsPrintableAsciiOrTab("\t\t\t\b\t\t\t\t\t"));
  EXPECT_FALSE(IsPrintableAsciiOrTab("\t\t\t\t\t\t\t\t\n"));
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(0x20 + i % 95);
  EXPECT_TRUE(IsPrintableAscii(text));
  EXPECT_TRUE(IsAsciiWithout(text, '\t', 0x1A));
  text.back() = '\x7F';
  EXPECT_FALSE(IsPrintableAscii(text));
  EXPECT_TRUE(IsAsciiWithout(text, '\t', 0x1A));
  text.back() = '\xC3';
  EXPECT_FALSE(IsAsciiWithout(text, '\t', 0x1A));
  // Bytes next to each other that borrow from one another in the word's
  // arithmetic.
  EXPECT_FALSE(IsPrintableAscii(std::string("\x00\x01\x20\x20\x20\x20\x20\x20", 8)));
  EXPECT_FALSE(IsPrintableAscii(std::string("\x20\x20\x20\x20\x20\x20\x7F\xFF", 8)));
  EXPECT_TRUE(IsPrintableAscii("\x20\x7E\x20\x7E\x21\x7D\x7E\x7E"));
}

}  // namespace
}  // namespace vekpage
