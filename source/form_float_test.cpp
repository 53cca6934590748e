/*
 * Checks how binary floating-point values of three widths become decimal text. The helpers turn a
 * value into its raw bits or bytes, and the code under test decodes and formats them. Doubles and
 * extended values are written with at most 15 significant digits, singles with the fewest digits
 * that still identify them. Each table mixes ordinary values with zeros, the limits of the range,
 * infinities and NaN.
 */
#include "source/form_float.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace vekpage {
namespace {

std::string Double(double v) {
  return FormatGeneralFloat(DecodeDouble(std::bit_cast<std::uint64_t>(v)), 15);
}

// Lays the value out as the 80-bit format is stored, lowest byte first: eight bytes of mantissa,
// then two bytes holding the sign in the top bit and the exponent below it.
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
  // Small values stay plain down to 0.0001 and take an exponent at 0.00001. Large ones stay plain
  // up to 15 digits, so 999999999999999 is written out and 1E15 is not. Trailing zeros go, which
  // is why the smallest normal double shows only 14 digits.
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
  // The exponent is biased by 0x3FFF and the integer bit of the mantissa is explicit.
  // 0xA000000000000000 is 1.25 and 0xC000 is the sign with exponent 1, so the value is -1.25 * 2 =
  // -2.5. NaN is written without its sign.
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
  // The smallest single is about 1.4E-45, but its neighbours are 0 and 2.8E-45, so the one digit
  // of "1E-45" is enough to tell it apart.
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
  // Digits past the 16th show the stored double, which lies slightly below one third.
  EXPECT_EQ(FormatGeneralFloat(third, 20), "0.33333333333333331483");
  const BinaryFloat big = DecodeDouble(std::bit_cast<std::uint64_t>(12345678.0));
  // The precision also sets where the exponent form begins: eight integer digits do not fit in 7,
  // so the value is rounded and gets an exponent, while a precision of 8 writes it out.
  EXPECT_EQ(FormatGeneralFloat(big, 7), "1.234568E7");
  EXPECT_EQ(FormatGeneralFloat(big, 8), "12345678");
}

}  // namespace
}  // namespace vekpage
