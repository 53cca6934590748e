#include "text/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace vekpage {
namespace {

TEST(Utf16ByteOrderMarkTest, Cases) {
  EXPECT_EQ(Utf16ByteOrderMark("\xFF\xFE"), Utf16Order::kLittleEndian);
  EXPECT_EQ(Utf16ByteOrderMark(std::string("\xFF\xFEx\0", 4)), Utf16Order::kLittleEndian);
  EXPECT_EQ(Utf16ByteOrderMark("\xFE\xFF"), Utf16Order::kBigEndian);
  EXPECT_EQ(Utf16ByteOrderMark("\xFF"), std::nullopt);
  EXPECT_EQ(Utf16ByteOrderMark(""), std::nullopt);
  EXPECT_EQ(Utf16ByteOrderMark("\xEF\xBB\xBF"), std::nullopt);  // UTF-8's
  EXPECT_EQ(Utf16ByteOrderMark("\xFE\xFE"), std::nullopt);
}

// Little-endian code units, so that a case reads as the units it holds.
std::string Le(std::u16string units) {
  std::string bytes;
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(DecodeUtf16Test, Cases) {
  const struct Case {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"", ""},
      {Le(u"ab\r\n"), "ab\r\n"},
      {Le(u"\u00e9\u20ac"), "\xC3\xA9\xE2\x82\xAC"},
      {Le(u"\U0001F600"), "\xF0\x9F\x98\x80"},  // a surrogate pair
      {Le(u"\U0010FFFF"), "\xF4\x8F\xBF\xBF"},  // the last pair
      {Le(u"\x1a"), "\x1a"},                    // a Ctrl-Z stays one
      {"A", "\xEF\xBF\xBD"},                    // a lone byte
      {Le(u"a") + "b", "a\xEF\xBF\xBD"},        // an odd byte at the end
      {Le(std::u16string(1, char16_t{0xDC00})), "\xEF\xBF\xBD"},  // a lone low half
      {Le(std::u16string(1, char16_t{0xD800})), "\xEF\xBF\xBD"},  // a lone high half
      // A high half broken by a character: the character is kept.
      {Le(std::u16string{char16_t{0xD83D}, u'x'}), "\xEF\xBF\xBDx"},
      {Le(std::u16string{char16_t{0xD83D}, char16_t{0xD83D}, char16_t{0xDE00}}),
       "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    const std::string& want = c.utf8;
    EXPECT_EQ(DecodeUtf16(c.bytes, Utf16Order::kLittleEndian), want) << c.utf8;
    std::string big = c.bytes;
    for (std::size_t i = 0; i + 1 < big.size(); i += 2) std::swap(big[i], big[i + 1]);
    EXPECT_EQ(DecodeUtf16(big, Utf16Order::kBigEndian), want) << c.utf8;
  }
}

TEST(Utf16DecoderTest, PiecesOfAnySizeGiveTheSameText) {
  const std::string bytes = Le(u"x\U0001F600y\u00e9z\U00010000");
  const std::string whole = DecodeUtf16(bytes, Utf16Order::kLittleEndian);
  ASSERT_EQ(whole, "x\xF0\x9F\x98\x80y\xC3\xA9z\xF0\x90\x80\x80");
  for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
    Utf16Decoder decoder(Utf16Order::kLittleEndian);
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      decoder.Feed(std::string_view(bytes).substr(at, piece), out);
    decoder.Finish(out);
    EXPECT_EQ(out, whole) << "pieces of " << piece;
  }
}

TEST(Utf16DecoderTest, FinishMakesItFresh) {
  Utf16Decoder decoder(Utf16Order::kBigEndian);
  std::string out;
  decoder.Feed(std::string_view("\xD8\x3D\x00", 3), out);  // a high half and half a unit
  EXPECT_EQ(out, "");
  decoder.Finish(out);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
  out.clear();
  decoder.Feed(std::string("\0A", 2), out);
  decoder.Finish(out);
  EXPECT_EQ(out, "A");
}

}  // namespace
}  // namespace vekpage
