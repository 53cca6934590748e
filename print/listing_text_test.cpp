/*
 * Runs a table of byte strings through ListingText and compares the UTF-8 that comes out. The rows
 * cover the character limit, text kept as valid UTF-8, and text that fails that check and is read
 * byte by byte as Windows-1252. Validity is judged on the whole input before the cut, so a
 * positive limit does not change which reading applies.
 */
#include "print/listing_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vekpage {
namespace {

// In 8-bit text the limit is lowered to the byte count before space is reserved, so this huge
// value costs no memory.
constexpr std::int32_t kAll = std::numeric_limits<std::int32_t>::max();

struct TextCase {
  const char* name;
  // A std::string rather than a const char*, so that a row can hold a NUL inside its text when
  // built with an explicit length.
  std::string bytes;
  std::int32_t max_chars;
  std::string expected;
};

class ListingTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ListingTextTest, ConvertsAndCuts) {
  const auto& c = GetParam();
  EXPECT_EQ(ListingText(c.bytes, c.max_chars), c.expected);
}

// In TruncatedSequenceIsCp1252 the byte E2 becomes U+00E2 (C3 A2) and 82 becomes U+201A (E2 80
// 9A). AboveUnicodeIsCp1252 keeps one character, which is one byte in this reading: F4 alone
// survives, as U+00F4 (C3 B4).
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingTextTest,
    ::testing::Values(
        TextCase{"AsciiShorter", "int x;", 20, "int x;"},
        TextCase{"AsciiCut", "abcdefghij", 4, "abcd"},
        TextCase{"AsciiExact", "abcd", 4, "abcd"},
        TextCase{"ZeroKeepsNothing", "abcd", 0, ""},
        TextCase{"NegativeKeepsNothing", "abcd", -1, ""},
        TextCase{"MostNegative", "abcd", std::numeric_limits<std::int32_t>::min(), ""},
        TextCase{"TabAndFormFeedPassThrough", "a\tb\fc", 5, "a\tb\fc"},
        TextCase{"TabCountsAsOne", "\t\tabc", 3, "\t\ta"},
        TextCase{"NulIsACharacter", std::string("a\0b", 3), 2, std::string("a\0", 2)},
        TextCase{"Utf8KeptWhole", "caf\xC3\xA9", 10, "caf\xC3\xA9"},
        TextCase{"Utf8CutByCharacters", "\xC3\xA9\xC3\xA9\xC3\xA9", 2,
                 "\xC3\xA9\xC3\xA9"},
        TextCase{"Utf8ThreeAndFourBytes", "\xE2\x82\xAC\xF0\x9F\x98\x80x", 2,
                 "\xE2\x82\xAC\xF0\x9F\x98\x80"},
        TextCase{"Cp1252Letter", "caf\xE9", 10, "caf\xC3\xA9"},
        TextCase{"Cp1252Euro", "\x80", 10, "\xE2\x82\xAC"},
        TextCase{"Cp1252Quotes", "\x93q\x94", 10, "\xE2\x80\x9Cq\xE2\x80\x9D"},
        TextCase{"Cp1252Undefined", "\x81\x8D\x8F\x90\x9D", 10,
                 "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        TextCase{"Cp1252LastRow", "\x9F\xA0\xFF", 10, "\xC5\xB8\xC2\xA0\xC3\xBF"},
        TextCase{"Cp1252CutByBytes", "\xE9\xE9\xE9\xE9", 3, "\xC3\xA9\xC3\xA9\xC3\xA9"},
        // One stray byte makes the whole line 8-bit, even its valid pairs.
        TextCase{"MixedIsCp1252", "\xC3\xA9\xE9", 10, "\xC3\x83\xC2\xA9\xC3\xA9"},
        TextCase{"OverlongIsCp1252", "\xC0\xAF", 10, "\xC3\x80\xC2\xAF"},
        TextCase{"SurrogateIsCp1252", "\xED\xA0\x80", 10, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        TextCase{"TruncatedSequenceIsCp1252", "ab\xE2\x82", 10, "ab\xC3\xA2\xE2\x80\x9A"},
        TextCase{"AboveUnicodeIsCp1252", "\xF4\x90\x80\x80", 1, "\xC3\xB4"},
        TextCase{"AllKept", "\xE9", kAll, "\xC3\xA9"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vekpage
