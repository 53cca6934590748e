/*
 * Checks the decoding and decimal formatting of binary floats in two ways: against fixed expected
 * strings, and against the standard library on random bit patterns. Small helpers turn a value or
 * raw mantissa and exponent into form text, so the tables read as input and output. The random
 * tests can't compare strings, because the two notations differ. Reference therefore formats the
 * value with std::to_chars, and FromFormatted reduces both texts to a sign, digits and a decimal
 * exponent before they are compared. Values that are zero, non-finite or exact ties are skipped
 * there and are covered by the fixed cases.
 */
#include "forms/form_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vekpage {
namespace {

std::string Double(double v) {
  return FormatGeneralFloat(DecodeDouble(std::bit_cast<std::uint64_t>(v)), 15);
}

// Lays the ten bytes out by shifting, low byte first, so the result does not depend on the host's
// byte order. The top bit of `sign_exponent` is the sign, the lower 15 bits the biased exponent.
std::string Extended(std::uint64_t mantissa, std::uint16_t sign_exponent) {
  unsigned char bytes[10];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(mantissa >> (8 * i));
  bytes[8] = static_cast<unsigned char>(sign_exponent);
  bytes[9] = static_cast<unsigned char>(sign_exponent >> 8);
  return FormatGeneralFloat(DecodeExtended(bytes), 15);
}

std::string Single(float v) {
  return FormatShortestSingle(std::bit_cast<std::uint32_t>(v));
}

TEST(FormFloatTest, DoublesInTheGeneralFormat) {
  struct Case {
    double value;
    const char* text;
  };
  // The neighbours 0.0001 and 0.00001 pin the lower limit of fixed notation. At the upper limit,
  // 999999999999999.5 is exact in a double, and rounding it to 15 digits carries into a sixteenth
  // place, which forces scientific notation.
  const std::vector<Case> cases = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {-1.0, "-1"},
      {0.1, "0.1"},
      {0.3, "0.3"},
      {0.1 + 0.2, "0.3"},
      {-2.5, "-2.5"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {100.0, "100"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.5, "1E15"},  // half rounds away from zero
      {1e15, "1E15"},
      {1e20, "1E20"},
      {-1e20, "-1E20"},
      {123456789012345678.0, "1.23456789012346E17"},
      {std::numeric_limits<double>::max(), "1.79769313486232E308"},
      {std::numeric_limits<double>::min(), "2.2250738585072E-308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(Double(c.value), c.text) << c.text;
}

TEST(FormFloatTest, ExtendedDecodedExactly) {
  struct Case {
    std::uint64_t mantissa;
    std::uint16_t sign_exponent;
    const char* text;
  };
  // A mantissa counts in units of 2^-63 and the exponent bias is 0x3FFF. So 0xA000000000000000 is
  // 1.25, and 0xC000 (sign set, exponent 1) makes it -2.5. An exponent of 0x3FFF + 63 leaves the
  // mantissa as a plain integer.
  const std::vector<Case> cases = {
      {0, 0, "0"},
      {0, 0x8000, "0"},
      {1ull << 63, 0x3FFF, "1"},
      {0xA000000000000000u, 0xC000, "-2.5"},
      {0xCCCCCCCCCCCCCCCDu, 0x3FFB, "0.1"},
      // 2^64 - 1, beyond a double's 53 bits: 18446744073709551615.
      {~0ull, 0x3FFF + 63, "1.84467440737096E19"},
      // 1 + 2^-63 differs from 1 only past the 15th digit.
      {(1ull << 63) | 1, 0x3FFF, "1"},
      {123456789012345678u << 7, 0x3FFF + 56, "1.23456789012346E17"},
      // Beyond a double's range at both ends.
      {~0ull, 0x7FFE, "1.18973149535723E4932"},
      {1ull << 63, 0x0001, "3.36210314311209E-4932"},
      {1, 0, "3.64519953188247E-4951"},
      {1, 0x8000, "-3.64519953188247E-4951"},
      // An unnormal (integer bit clear) counts by its value: 2^-1 * 2^0.
      {1ull << 62, 0x3FFF, "0.5"},
      {1ull << 63, 0x7FFF, "INF"},
      {1ull << 63, 0xFFFF, "-INF"},
      {0, 0x7FFF, "INF"},
      {(1ull << 63) | 1, 0x7FFF, "NAN"},
      {1ull << 62, 0xFFFF, "NAN"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Extended(c.mantissa, c.sign_exponent), c.text) << c.text;
}

TEST(FormFloatTest, SinglesWithTheFewestDigits) {
  struct Case {
    float value;
    const char* text;
  };
  // The smallest denormal is about 1.4E-45, yet one digit is enough to read back the same float,
  // hence 1E-45.
  const std::vector<Case> cases = {
      {0.0f, "0"},
      {0.1f, "0.1"},
      {-2.5f, "-2.5"},
      {1e20f, "1E20"},
      {16777216.0f, "16777216"},
      {123456789012345678.0f, "1.2345679E17"},
      {0.00001f, "1E-5"},
      {std::numeric_limits<float>::max(), "3.4028235E38"},
      {std::numeric_limits<float>::denorm_min(), "1E-45"},
      {std::numeric_limits<float>::infinity(), "INF"},
      {std::numeric_limits<float>::quiet_NaN(), "NAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(Single(c.value), c.text) << c.text;
}

TEST(FormFloatTest, OtherPrecisions) {
  const BinaryFloat third = DecodeDouble(std::bit_cast<std::uint64_t>(1.0 / 3));
  EXPECT_EQ(FormatGeneralFloat(third, 1), "0.3");
  EXPECT_EQ(FormatGeneralFloat(third, 7), "0.3333333");
  // Digits past the 17th show the double's exact binary value, not the fraction 1/3.
  EXPECT_EQ(FormatGeneralFloat(third, 20), "0.33333333333333331483");
  const BinaryFloat big = DecodeDouble(std::bit_cast<std::uint64_t>(12345678.0));
  // Eight digits before the point exceed a precision of 7, so the notation turns scientific; at 8
  // the same value stays fixed.
  EXPECT_EQ(FormatGeneralFloat(big, 7), "1.234568E7");
  EXPECT_EQ(FormatGeneralFloat(big, 8), "12345678");
}

// Sign, significant digits without trailing zeros, and n for the value
// 0.digits * 10^n, taken back out of a formatted number.
struct Digits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
  bool operator==(const Digits&) const = default;
};

// Needs a text with at least one nonzero digit. "1.5E-7" gives digits "15", point 1 and power -7,
// so exponent -6. "0.00012345" has four leading zeros after the point is taken out, so its
// exponent is 1 - 4 = -3.
Digits FromFormatted(const std::string& text) {
  Digits d;
  std::size_t i = 0;
  if (text[i] == '-') d.negative = true, ++i;
  int point = -1;
  int count = 0;
  for (; i < text.size() && text[i] != 'E' && text[i] != 'e'; ++i) {
    if (text[i] == '.') {
      point = count;
    } else {
      d.digits += text[i];
      ++count;
    }
  }
  if (point < 0) point = count;
  int power = 0;
  if (i < text.size()) {
    const char* p = text.data() + i + 1;
    // std::from_chars accepts a minus but no plus, and std::to_chars writes exponents such as
    // e+20.
    if (*p == '+') ++p;
    std::from_chars(p, text.data() + text.size(), power);
  }
  const std::size_t lead = d.digits.find_first_not_of('0');
  d.exponent = point + power - static_cast<int>(lead);
  d.digits.erase(0, lead);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// The standard library's correctly rounded 15 digits, where no tie is
// involved (it breaks ties to even, the form text away from zero).
template <typename Float>
std::optional<Digits> Reference(Float value) {
  char exact[128];
  auto r = std::to_chars(exact, exact + sizeof exact, value,
                         std::chars_format::scientific, 60);
  const std::string long_form(exact, r.ptr);
  const std::size_t e = long_form.find('e');
  const std::size_t first = long_form[0] == '-' ? 1 : 0;
  // Digits 16 on: 1 before the point, 14 after it.
  const std::string tail = long_form.substr(first + 16, e - first - 16);
  // A 5 followed only by zeros is a tie, or so near one that 61 digits can't tell; giving up on it
  // costs just one comparison.
  if (tail.find_first_not_of('0', 1) == std::string::npos && tail[0] == '5') return {};
  char rounded[64];
  // In scientific format the precision counts digits after the point, so 14 means 15 significant
  // digits.
  r = std::to_chars(rounded, rounded + sizeof rounded, value,
                    std::chars_format::scientific, 14);
  return FromFormatted(std::string(rounded, r.ptr));
}

TEST(FormFloatTest, AgreesWithTheStandardLibraryOnRandomDoubles) {
  // The fixed seed gives the same sequence on every run, so a failure can be repeated.
  std::mt19937_64 random(20261222);
  int compared = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = random();
    const double value = std::bit_cast<double>(bits);
    if (!std::isfinite(value) || value == 0) continue;
    const auto expected = Reference(value);
    if (!expected) continue;
    ++compared;
    const std::string text = FormatGeneralFloat(DecodeDouble(bits), 15);
    ASSERT_EQ(FromFormatted(text), *expected) << text;
  }
  // Keeps the skips from hollowing out the test: only about 1 pattern in 2048 is non-finite, some
  // 10 of the 20000.
  EXPECT_GT(compared, 19000);
}

TEST(FormFloatTest, AgreesWithTheHostsExtendedWhereItHasOne) {
  if (std::numeric_limits<long double>::digits != 64) {
    GTEST_SKIP() << "long double is not the x87 extended form here";
  }
  std::mt19937_64 random(4932);
  for (int i = 0; i < 20000; ++i) {
    // The value takes the first ten bytes; the rest is room for the padding that sizeof value
    // counts in the memcpy below.
    unsigned char bytes[16] = {};
    std::uint64_t mantissa = random();
    const std::uint64_t sign_exponent = random() % 0x10000;
    // The integer bit must match the exponent, clear for exponent 0 and set otherwise, because x87
    // hardware rejects unnormals as invalid operands.
    const bool denormal = (sign_exponent & 0x7FFF) == 0;
    if (denormal) {
      mantissa &= ~(1ull << 63);
    } else {
      mantissa |= 1ull << 63;
    }
    if ((sign_exponent & 0x7FFF) == 0x7FFF || mantissa == 0) continue;
    for (int k = 0; k < 8; ++k)
      bytes[k] = static_cast<unsigned char>(mantissa >> (8 * k));
    bytes[8] = static_cast<unsigned char>(sign_exponent);
    bytes[9] = static_cast<unsigned char>(sign_exponent >> 8);
    long double value;
    std::memcpy(&value, bytes, sizeof value);
    const auto expected = Reference(value);
    if (!expected) continue;
    const std::string text = FormatGeneralFloat(DecodeExtended(bytes), 15);
    ASSERT_EQ(FromFormatted(text), *expected) << text;
  }
}

TEST(FormFloatTest, TiesRoundAwayFromZero) {
  // 2^-22 = 2.384185791015625E-7 has 16 digits, the last a 5; so has
  // 2^-74 * (2^52 + 1) in many more digits.
  EXPECT_EQ(Double(std::ldexp(1.0, -22)), "2.38418579101563E-7");
  // The mirrored sign tells rounding away from zero from rounding upward, which would end in 62
  // here.
  EXPECT_EQ(Double(-std::ldexp(1.0, -22)), "-2.38418579101563E-7");
  // The same value with a 64-bit mantissa: 2^63 * 5^85 has 79 digits.
  EXPECT_EQ(Extended(1ull << 63, 16383 - 22), "2.38418579101563E-7");
  EXPECT_EQ(Double(0.5), "0.5");
  EXPECT_EQ(Double(1.0000000000000002), "1");
}

}  // namespace
}  // namespace vekpage
