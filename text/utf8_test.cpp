#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vekpage {
namespace {

TEST(IsValidUtf8Test, Cases) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("plain"));
  EXPECT_TRUE(IsValidUtf8("\xF4\x8F\xBF\xBF"));   // U+10FFFF
  EXPECT_TRUE(IsValidUtf8("\xEF\xBB\xBF"));       // BOM
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // above U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xE0\x80\x80"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xF5\x80\x80\x80"));
  EXPECT_FALSE(IsValidUtf8("\x80"));
  EXPECT_FALSE(IsValidUtf8("\xC3"));
}

TEST(Utf8Test, DecodesAndEncodesEveryLength) {
  struct Case {
    std::string bytes;
    char32_t code;
  } cases[] = {{"A", U'A'},
               {"\xC3\xA9", 0xE9},
               {"\xE2\x82\xAC", 0x20AC},
               {"\xF0\x9F\x98\x80", 0x1F600},
               {"\xF4\x8F\xBF\xBF", 0x10FFFF}};
  for (const Case& c : cases) {
    const Utf8Char decoded = DecodeUtf8At("x" + c.bytes, 1);
    EXPECT_EQ(decoded.code, c.code) << c.bytes;
    EXPECT_EQ(decoded.length, c.bytes.size()) << c.bytes;
    std::string encoded;
    AppendUtf8(encoded, c.code);
    EXPECT_EQ(encoded, c.bytes);
  }
  // A sequence cut by the end of the text, and a surrogate, are no characters.
  EXPECT_EQ(DecodeUtf8At("\xE2\x82", 0).length, 0u);
  EXPECT_EQ(DecodeUtf8At("\xED\xA0\x80", 0).length, 0u);
}

// A code point counts once, and so does a stray byte that begins none.
TEST(CountUtf8CharsTest, CountsCodePoints) {
  EXPECT_EQ(CountUtf8Chars(""), 0u);
  EXPECT_EQ(CountUtf8Chars("abc"), 3u);
  EXPECT_EQ(CountUtf8Chars("\xc3\xa4x\xe2\x82\xac"), 3u);
  EXPECT_EQ(CountUtf8Chars("\xff\xfe"), 2u);
}

TEST(BackToCharStartTest, StepsBackOverContinuationBytes) {
  struct Case {
    std::string text;
    std::size_t pos;
    std::size_t lowest;
    std::size_t start;
  } cases[] = {
      {"ab", 1, 0, 1},             // ASCII: every byte
      {"a\xE2\x82\xAC", 3, 0, 1},  // inside the euro sign
      {"a\xE2\x82\xAC", 2, 0, 1},
      {"a\xE2\x82\xAC", 1, 0, 1},  // at its lead byte
      {"a\xE2\x82\xAC", 4, 0, 4},  // the end of the text
      {"\xF0\x9F\x98\x80z", 3, 0, 0},
      {"\x80\x80\x80", 2, 0, 0},   // no lead byte at all
      {"a\xE2\x82\xAC", 3, 2, 2},  // not below the floor
      {"\xC3\xA9", 1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BackToCharStart(c.text, c.pos, c.lowest), c.start)
        << c.text << " at " << c.pos;
  }
}

}  // namespace
}  // namespace vekpage
