/*
 * Checks the PDF tokens as exact strings, since a reader of the format sees nothing else. Reals
 * are tested twice, by a table of chosen edge cases and by a sweep that compares AppendReal with a
 * plain to_chars reference. The date test depends on the process's time zone, so ScopedZone sets
 * it for one block at a time and rereads it on the way out.
 */
#include "pdf/pdf_syntax.h"

#include <time.h>

#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "test_support/scoped_env.h"

namespace vekpage {
namespace {

using test_support::ScopedEnv;

TEST(PdfSyntaxTest, RealsInFixedPointWithoutTrailingZeros) {
  // 5e9 and 1e20 exceed the fast path's limit, and 2.5, 3.5 and 0.0015 sit on a half at their last
  // decimal, so these go through to_chars; the others stay on the fast path.
  const struct {
    double value;
    int decimals;
    const char* text;
  } cases[] = {
      {0, 3, "0"},
      {2, 3, "2"},
      {1.5, 3, "1.5"},
      {-3.25, 3, "-3.25"},
      {0.1234567, 3, "0.123"},
      {0.1234567, 6, "0.123457"},
      {-0.0001, 3, "0"},
      {595.2756, 4, "595.2756"},
      {-130, 3, "-130"},
      {0.12, 6, "0.12"},
      {100.558346, 6, "100.558346"},
      {-0.9996, 3, "-1"},
      {12.0004, 3, "12"},
      {1.0625, 2, "1.06"},  // a half exactly: as to_chars rounds it
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {0.0015, 3, "0.002"},
      {123456789.123, 2, "123456789.12"},
      {5e9, 3, "5000000000"},
      {1e-7, 6, "0"},
      {-0.0004, 2, "0"},                   // no negative zero
      {1e20, 3, "100000000000000000000"},  // never an exponent
      {0.126, 2, "0.13"},
      {10, 0, "10"},
  };
  for (const auto& c : cases) {
    // The leading "x" shows that AppendReal adds to the string and leaves what it held.
    std::string out = "x";
    AppendReal(out, c.value, c.decimals);
    EXPECT_EQ(out, std::string("x") + c.text) << c.value << " to " << c.decimals;
  }
}

// Reals of a page's every kind (places, moves, sizes, scales) at each
// count of decimals give the digits of to_chars, its trailing zeros and
// point dropped.
TEST(PdfSyntaxTest, RealsAsToCharsGivesThem) {
  for (int decimals = 0; decimals <= 6; ++decimals) {
    // Both signs and zero are covered, and the values stay far below 1e9, so only near halves
    // leave the fast path.
    for (int i = -20000; i <= 20000; ++i) {
      for (const double v : {i * 0.0137, i * 0.35 + 0.001, i / 7.0, i * 55.4436 / 1000}) {
        char buf[64];
        const auto r =
            std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        std::string expected(buf, r.ptr);
        if (expected.find('.') != std::string::npos) {
          while (expected.back() == '0') expected.pop_back();
          if (expected.back() == '.') expected.pop_back();
        }
        if (expected == "-0") expected = "0";
        std::string out;
        AppendReal(out, v, decimals);
        // ASSERT stops at the first mismatch; over a million comparisons could otherwise each
        // report one.
        ASSERT_EQ(out, expected) << v << " to " << decimals;
      }
    }
  }
}

TEST(PdfSyntaxTest, IntegersAndHex) {
  std::string out;
  AppendInt(out, -42);
  out += ' ';
  // A value too large for 32 bits.
  AppendInt(out, 9000000000LL);
  out += ' ';
  AppendHex4(out, 0xABCD);
  AppendHex4(out, 0x12345);  // the low 16 bits
  AppendHex4(out, 7);
  EXPECT_EQ(out, "-42 9000000000 ABCD23450007");
}

TEST(PdfSyntaxTest, Utf16HexOfEveryPlane) {
  std::string out;
  AppendUtf16Hex(out, U'A');
  out += ' ';
  AppendUtf16Hex(out, 0x1F600);
  out += ' ';
  // The last code point fills both halves: less 0x10000 it is 0xFFFFF, ten set bits for each
  // surrogate.
  AppendUtf16Hex(out, 0x10FFFF);
  out += ' ';
  AppendUtf16Hex(out, 0x110000);  // no character
  EXPECT_EQ(out, "0041 D83DDE00 DBFFDFFF FFFD");
}

TEST(PdfSyntaxTest, TextStrings) {
  const struct {
    std::string utf8;
    std::string pdf;
  } cases[] = {
      {"", "()"},
      {"plain (a\\b)", "(plain \\(a\\\\b\\))"},
      {"tab\t", "<FEFF0074006100620009>"},
      {"\xC3\xA9", "<FEFF00E9>"},
      {"\xF0\x9F\x98\x80", "<FEFFD83DDE00>"},
      {"a\xE9z", "<FEFF0061FFFD007A>"},        // Latin-1: one byte, one U+FFFD
      {"\xE2\x82", "<FEFFFFFDFFFD>"},          // cut short
      {"\xED\xA0\x80", "<FEFFFFFDFFFDFFFD>"},  // a surrogate is no character
  };
  for (const auto& c : cases) EXPECT_EQ(TextString(c.utf8), c.pdf) << c.utf8;
}

TEST(PdfSyntaxTest, NameTokens) {
  EXPECT_EQ(NameToken("LiberationMono-Bold"), "LiberationMono-Bold");
  EXPECT_EQ(NameToken("My Font/(1)#[x]{y}<z>%"), "MyFont1xyz");
  EXPECT_EQ(NameToken("caf\xC3\xA9"), "caf");
  EXPECT_EQ(NameToken(""), "Font");
  // The fallback depends on what the filter leaves, not on the input being empty.
  EXPECT_EQ(NameToken("()"), "Font");
}

// The time zone of the process for one scope.
class ScopedZone {
 public:
  // The variable is set before the body runs, and tzset is called because localtime_r need not
  // reread TZ by itself.
  explicit ScopedZone(const char* zone) : env_(std::in_place, "TZ", zone) { tzset(); }
  ~ScopedZone() {
    // The ScopedEnv must end before tzset. A plain member would be destroyed only after this body,
    // and tzset would still read the test's zone; hence the optional.
    env_.reset();
    tzset();
  }

 private:
  std::optional<ScopedEnv> env_;
};

TEST(PdfSyntaxTest, DatesInTheLocalZoneWithItsOffset) {
  constexpr std::time_t kWhen = 1700000000;  // 2023-11-14 22:13:20 UTC
  {
    ScopedZone zone("UTC");
    EXPECT_EQ(DateString(kWhen), "D:20231114221320Z");
  }
  {
    // TZ counts its offset west of UTC, so the minus sign means a zone to the east, and 22:13:20
    // plus 5:30 falls on the next day.
    ScopedZone zone("XYZ-05:30");
    EXPECT_EQ(DateString(kWhen), "D:20231115034320+05'30'");
  }
  {
    ScopedZone zone("XYZ+03");
    EXPECT_EQ(DateString(kWhen), "D:20231114191320-03'00'");
  }
}

}  // namespace
}  // namespace vekpage
