#include "forms/form_float.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vekpage {
namespace {

constexpr std::uint32_t kLimbBase = 1000000000;  // nine decimal digits a limb

// An unsigned integer in base 1e9, least significant limb first. Big enough
// for every extended value: the largest has some 4900 digits, the smallest
// needs 5^16445, some 11500 digits.
using Decimal = std::vector<std::uint32_t>;

Decimal FromUint64(std::uint64_t value) {
  Decimal result;
  while (value != 0) {
    result.push_back(static_cast<std::uint32_t>(value % kLimbBase));
    value /= kLimbBase;
  }
  return result;
}

// factor < 2^32, so limb * factor + carry stays below 2^63.
void MultiplyBy(Decimal& number, std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : number) {
    const std::uint64_t v = static_cast<std::uint64_t>(limb) * factor + carry;
    limb = static_cast<std::uint32_t>(v % kLimbBase);
    carry = v / kLimbBase;
  }
  while (carry != 0) {
    number.push_back(static_cast<std::uint32_t>(carry % kLimbBase));
    carry /= kLimbBase;
  }
}

// Multiplies by base^count, `chunk` factors at a time. With `dropped` given,
// only the leading kKeptLimbs limbs are kept: lower limbs are cut off and
// counted in *dropped. The relative error that this leaves is below
// count * 1e-63, far below the 15 or so digits that are wanted.
constexpr std::size_t kKeptLimbs = 8;

void MultiplyByPower(Decimal& number, std::uint32_t base, int count, int chunk,
                     int* dropped) {
  std::uint32_t chunk_factor = 1;
  for (int i = 0; i < chunk; ++i) chunk_factor *= base;
  auto cut = [&] {
    if (dropped == nullptr || number.size() <= kKeptLimbs) return;
    const std::size_t excess = number.size() - kKeptLimbs;
    number.erase(number.begin(), number.begin() + static_cast<std::ptrdiff_t>(excess));
    *dropped += static_cast<int>(excess);
  };
  for (; count >= chunk; count -= chunk) {
    MultiplyBy(number, chunk_factor);
    cut();
  }
  std::uint32_t rest = 1;
  for (int i = 0; i < count; ++i) rest *= base;
  if (rest != 1) MultiplyBy(number, rest);
  cut();
}

std::string ToDigits(const Decimal& number) {
  std::string digits = std::to_string(number.back());
  for (std::size_t i = number.size() - 1; i-- > 0;) {
    const std::string limb = std::to_string(number[i]);
    digits.append(9 - limb.size(), '0');
    digits += limb;
  }
  return digits;
}

// Lays out the significant digits `digits` (no leading or trailing zeros,
// not empty) of the value 0.digits * 10^exponent.
std::string Layout(bool negative, const std::string& digits, int exponent,
                   int fixed_limit) {
  std::string text = negative ? "-" : "";
  if (exponent > fixed_limit || exponent < -3) {
    text += digits[0];
    if (digits.size() > 1) {
      text += '.';
      text.append(digits, 1, std::string::npos);
    }
    text += 'E';
    text += std::to_string(exponent - 1);
  } else if (exponent <= 0) {
    text += "0.";
    text.append(static_cast<std::size_t>(-exponent), '0');
    text += digits;
  } else {
    const auto whole = static_cast<std::size_t>(exponent);
    if (digits.size() <= whole) {
      text += digits;
      text.append(whole - digits.size(), '0');
    } else {
      text.append(digits, 0, whole);
      text += '.';
      text.append(digits, whole, std::string::npos);
    }
  }
  return text;
}

std::string Special(const BinaryFloat& value) {
  if (value.kind == BinaryFloat::Kind::kNaN) return "NAN";
  return value.negative ? "-INF" : "INF";
}

}  // namespace

BinaryFloat DecodeExtended(const unsigned char bytes[10]) {
  BinaryFloat result;
  for (int i = 7; i >= 0; --i) result.mantissa = (result.mantissa << 8) | bytes[i];
  const unsigned sign_exponent = bytes[8] | (static_cast<unsigned>(bytes[9]) << 8);
  result.negative = (sign_exponent & 0x8000) != 0;
  const int biased = static_cast<int>(sign_exponent & 0x7FFF);
  if (biased == 0x7FFF) {
    result.kind = (result.mantissa << 1) == 0 ? BinaryFloat::Kind::kInfinite
                                              : BinaryFloat::Kind::kNaN;
    return result;
  }
  // The integer bit is explicit; a zero exponent field scales like 1.
  result.exponent = (biased == 0 ? 1 : biased) - 16383 - 63;
  return result;
}

BinaryFloat DecodeDouble(std::uint64_t bits) {
  BinaryFloat result;
  result.negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    result.kind = fraction == 0 ? BinaryFloat::Kind::kInfinite : BinaryFloat::Kind::kNaN;
    return result;
  }
  result.mantissa = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  result.exponent = (biased == 0 ? 1 : biased) - 1023 - 52;
  return result;
}

BinaryFloat DecodeSingle(std::uint32_t bits) {
  BinaryFloat result;
  result.negative = (bits >> 31) != 0;
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  const std::uint32_t fraction = bits & ((1u << 23) - 1);
  if (biased == 0xFF) {
    result.kind = fraction == 0 ? BinaryFloat::Kind::kInfinite : BinaryFloat::Kind::kNaN;
    return result;
  }
  result.mantissa = biased == 0 ? fraction : fraction | (1u << 23);
  result.exponent = (biased == 0 ? 1 : biased) - 127 - 23;
  return result;
}

std::string FormatGeneralFloat(const BinaryFloat& value, int precision) {
  if (value.kind != BinaryFloat::Kind::kFinite) return Special(value);
  if (value.mantissa == 0) return "0";
  if (precision < 1) precision = 1;
  if (precision > 40) precision = 40;
  const auto kept = static_cast<std::size_t>(precision);
  // mantissa * 2^e is mantissa * 2^e for e >= 0, and mantissa * 5^-e * 10^e
  // for e < 0. The leading digits are made first from a cut-down number; only
  // when they lie too near half a unit of the last kept digit to be sure of
  // the rounding are all the digits made.
  std::string digits;
  int exponent = 0;
  for (const bool exact : {false, true}) {
    Decimal number = FromUint64(value.mantissa);
    int dropped = 0;
    int scale = 0;
    if (value.exponent >= 0) {
      MultiplyByPower(number, 2, value.exponent, 29, exact ? nullptr : &dropped);
    } else {
      MultiplyByPower(number, 5, -value.exponent, 13, exact ? nullptr : &dropped);
      scale = value.exponent;
    }
    digits = ToDigits(number);
    exponent = static_cast<int>(digits.size()) + 9 * dropped + scale;
    if (dropped == 0) break;
    // The last 15 digits may be off; those between must settle the rounding.
    if (digits.size() > kept + 16) {
      const std::string_view middle(digits.data() + kept + 1, digits.size() - kept - 16);
      const bool near_half = (digits[kept] == '5' &&
                              middle.find_first_not_of('0') == std::string_view::npos) ||
                             (digits[kept] == '4' &&
                              middle.find_first_not_of('9') == std::string_view::npos);
      if (!near_half) break;
    }
  }
  if (digits.size() > kept) {
    const bool round_up = digits[kept] >= '5';
    digits.resize(kept);
    if (round_up) {
      std::size_t i = kept;
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
      } else {
        ++digits[i - 1];
      }
    }
  }
  while (digits.back() == '0') digits.pop_back();
  return Layout(value.negative, digits, exponent, precision);
}

std::string FormatShortestSingle(std::uint32_t bits) {
  const BinaryFloat decoded = DecodeSingle(bits);
  if (decoded.kind != BinaryFloat::Kind::kFinite) return Special(decoded);
  if (decoded.mantissa == 0) return "0";
  const float value = std::bit_cast<float>(bits);
  // The shortest round-trip form, as d.ddde[+-]xx; to_chars never looks at
  // the locale.
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string digits;
  const char* p = buffer;
  if (*p == '-') ++p;
  for (; p != end && *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  int exponent10 = 0;
  if (p != end) std::from_chars(p + 1 + (p[1] == '+'), end, exponent10);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  (void)error;
  return Layout(decoded.negative, digits, exponent10 + 1, 15);
}

}  // namespace vekpage
