#ifndef VEKPAGE_FORMS_FORM_FLOAT_H_
#define VEKPAGE_FORMS_FORM_FLOAT_H_

#include <cstdint>
#include <string>

namespace vekpage {

// A binary floating-point value taken apart: mantissa * 2^exponent for a
// finite value, with its sign kept apart (so -0 is representable).
struct BinaryFloat {
  enum class Kind { kFinite, kInfinite, kNaN };
  Kind kind = Kind::kFinite;
  bool negative = false;
  std::uint64_t mantissa = 0;
  int exponent = 0;
};

// The 10-byte x87 extended form as stored (little-endian: 64-bit mantissa
// with its explicit integer bit, then 15-bit biased exponent and the sign).
// Decoded by value on any host: denormals and unnormals give their
// arithmetic value; exponent 0x7FFF gives an infinity when the fraction bits
// below the integer bit are zero, else a NaN.
BinaryFloat DecodeExtended(const unsigned char bytes[10]);
// IEEE 754 binary64 and binary32 from their bit patterns.
BinaryFloat DecodeDouble(std::uint64_t bits);
BinaryFloat DecodeSingle(std::uint32_t bits);

// The general float format of the form text: the exact value rounded (half
// away from zero) to `precision` significant digits (1..40), trailing zeros
// dropped; fixed notation when the decimal exponent allows it (from 0.0001
// up to `precision` digits before the point), else scientific as in 1E20,
// 1.5E-7 (no "+", no leading zeros in the exponent). "." is always the
// decimal separator; no locale is consulted. Zero of either sign is "0";
// infinities and NaNs are "INF", "-INF" and "NAN".
std::string FormatGeneralFloat(const BinaryFloat& value, int precision);

// A binary32 value in the same shape, with the fewest significant digits (at
// most 9) that give back the same binary32 value.
std::string FormatShortestSingle(std::uint32_t bits);

}  // namespace vekpage

#endif  // VEKPAGE_FORMS_FORM_FLOAT_H_
