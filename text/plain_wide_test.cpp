/*
 * Pins down which characters and lines count as plain, from single code points up to whole UTF-8
 * strings. Every code point that IsPlainWide accepts is also run through CellWidth and
 * EmojiCluster, since the three must agree. MayBePlainText is held to less than IsPlainText: it
 * may accept a line that the other refuses, but must not refuse one that the other accepts.
 */
#include "text/plain_wide.h"

#include <gtest/gtest.h>

#include <string>

#include "text/cell_width.h"
#include "text/emoji_cluster.h"

namespace vekpage {
namespace {

TEST(PlainWideTest, WideCharactersThatStandAlone) {
  struct Case {
    char32_t code;
    bool plain;
    const char* what;
  };
  const Case cases[] = {
      {0x4E2D, true, "ideograph"},
      {0x3042, true, "Hiragana A"},
      {0x30B3, true, "Katakana KO"},
      {0xAC00, true, "Hangul syllable GA"},
      {0x1100, true, "Hangul leading consonant"},
      {0xFF01, true, "fullwidth exclamation mark"},
      {0x3000, true, "ideographic space"},
      {0x20000, true, "ideograph of the second plane"},
      {0x3099, false, "combining voiced sound mark"},
      {0x1160, false, "Hangul medial vowel"},
      {U'a', false, "ASCII: one cell"},
      {0xE9, false, "e acute: one cell"},
      {0x1F44D, false, "emoji"},
      {0x1F3FD, false, "skin tone"},
      {0x1F1E9, false, "regional indicator"},
      {0x200D, false, "zero width joiner"},
      {0xFE0F, false, "variation selector"},
      {0x05D0, false, "Hebrew letter"},
      {0x0628, false, "Arabic letter"},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainWide(c.code), c.plain) << c.what;
}

TEST(PlainWideTest, NoPlainWideCharacterJoinsOrIsJoined) {
  // After any character, a plain wide one joins nothing, and after a plain
  // wide one, nothing but what joins every character (marks, joiners,
  // emoji parts, which are not plain) joins it.
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (!IsPlainWide(code)) continue;
    // ASSERT ends the test at the first bad code point, where EXPECT could report a great many of
    // them.
    ASSERT_EQ(CellWidth(code), 2) << std::hex << static_cast<unsigned>(code);
    // A new cluster for each code point, so that no state is left from the one before.
    EmojiCluster emoji;
    ASSERT_FALSE(emoji.Joins(code)) << std::hex << static_cast<unsigned>(code);
    // The second call sees the state that the first left behind: the character must not join
    // another of its own kind, nor may the letter after it.
    ASSERT_FALSE(emoji.Joins(code)) << std::hex << static_cast<unsigned>(code);
    ASSERT_FALSE(emoji.Joins(U'a')) << std::hex << static_cast<unsigned>(code);
  }
}

TEST(PlainWideTest, PlainCharactersOfAText) {
  struct Case {
    std::string text;
    bool plain;
    const char* what;
  };
  // The malformed rows take different ways through Utf8CharAt. Two bytes E6 97 are too short for
  // its three-byte path and go to DecodeUtf8At; E6 97 and an "x" stay on that path and fail its
  // continuation check. The leads ED and E0 are kept off it, because their second byte has tighter
  // bounds.
  const Case cases[] = {
      {"", true, "empty"},
      {"int x = 1;", true, "printable ASCII"},
      {"/* \xE6\x97\xA5\xE6\x9C\xAC */ int \xE5\x80\xA4;", true, "ASCII and ideographs"},
      {"\xED\x95\x9C\xEA\xB5\xAD", true, "Hangul syllables"},
      {"\xF0\xA0\x80\x80", true, "an ideograph of four bytes"},
      {"a\tb", false, "a tab"},
      {"a\x1A", false, "a Ctrl-Z"},
      {"a\x7F", false, "DEL"},
      {"caf\xC3\xA9", false, "a Latin letter beyond ASCII"},
      {"\xE6\x97", false, "a cut sequence"},
      {"\xE6\x97x", false, "a sequence cut by ASCII"},
      {"\xE6x\xA5", false, "a sequence broken by ASCII"},
      {"\xED\xA0\x80", false, "a surrogate"},
      {"\xE0\x80\xA0", false, "an overlong form"},
      {"\xE3\x81\x82\xE3\x82\xA2", true, "Hiragana and Katakana A"},
      {"\xE6\x97\xA5\xE3\x82\x99", false, "a combining mark"},
      {"\xF0\x9F\x91\x8D", false, "an emoji"},
      {"\xFF", false, "a byte that is no UTF-8"},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainText(c.text), c.plain) << c.what;
  // The other direction is not asserted, as it does not hold: the ideograph followed by U+3099 is
  // not plain, yet MayBePlainText stops at the ideograph and says true.
  for (const Case& c : cases) {
    // Never false for a plain text.
    if (c.plain) {
      EXPECT_TRUE(MayBePlainText(c.text)) << c.what;
    }
  }
  EXPECT_FALSE(MayBePlainText("caf\xC3\xA9"));
  EXPECT_FALSE(MayBePlainText("// \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"));  // Hebrew
  EXPECT_FALSE(MayBePlainText("a\tb"));
  EXPECT_FALSE(MayBePlainText("a\x7F"));
  // The 27 bytes of ASCII are more than one step of eight, so the emoji is found only after the
  // word loop has moved on.
  EXPECT_FALSE(MayBePlainText("a long line of ASCII, then \xF0\x9F\x91\x8D"));  // emoji
  // Only the first character beyond ASCII is judged, here an ideograph, so the emoji after it
  // changes nothing.
  EXPECT_TRUE(MayBePlainText("int x = 1; // \xE6\x97\xA5 \xF0\x9F\x91\x8D"));   // first
  EXPECT_EQ(PlainCharAt("\xE6\x97\xA5x", 0).code, 0x65E5u);
  EXPECT_EQ(PlainCharAt("\xE6\x97\xA5x", 0).length, 3u);
  EXPECT_EQ(PlainCharAt("\xE6\x97\xA5x", 3).code, U'x');
  EXPECT_EQ(PlainCharAt("\xE6\x97\xA5x", 3).length, 1u);
}

}  // namespace
}  // namespace vekpage
