#ifndef VEKPAGE_FORMS_FORM_FIXTURE_H_
#define VEKPAGE_FORMS_FORM_FIXTURE_H_

// Builds binary form resources byte by byte, for the tests and the fuzzer's
// seed corpus. Not used by the program itself.

#include <bit>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form_reader.h"

namespace vekpage {

class FormBuilder {
 public:
  const std::string& bytes() const { return bytes_; }

  FormBuilder& Raw(std::string_view data) {
    bytes_.append(data);
    return *this;
  }
  FormBuilder& Byte(std::uint8_t value) {
    bytes_ += static_cast<char>(value);
    return *this;
  }
  FormBuilder& Little(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  FormBuilder& Kind(FormValueKind kind) { return Byte(static_cast<std::uint8_t>(kind)); }
  // A length byte and the text (at most 255 bytes).
  FormBuilder& Short(std::string_view text) {
    Byte(static_cast<std::uint8_t>(text.size()));
    return Raw(text);
  }
  // The 0 that ends a property list, a child list, a list or a collection.
  FormBuilder& End() { return Byte(0); }

  // An object head: optional flags prefix (with the child position as an
  // integer value when given), class name, object name.
  FormBuilder& Object(std::string_view class_name, std::string_view name,
                      std::uint8_t flags = 0, std::optional<std::int32_t> position = {}) {
    if (flags != 0 || position) {
      if (position) flags |= kFormFlagChildPos;
      Byte(static_cast<std::uint8_t>(0xF0 | flags));
      if (position) Int32(*position);
    }
    Short(class_name);
    return Short(name);
  }
  FormBuilder& Property(std::string_view name) { return Short(name); }

  FormBuilder& Int8(std::int8_t v) {
    Kind(FormValueKind::kInt8);
    return Little(static_cast<std::uint8_t>(v), 1);
  }
  FormBuilder& Int16(std::int16_t v) {
    Kind(FormValueKind::kInt16);
    return Little(static_cast<std::uint16_t>(v), 2);
  }
  FormBuilder& Int32(std::int32_t v) {
    Kind(FormValueKind::kInt32);
    return Little(static_cast<std::uint32_t>(v), 4);
  }
  FormBuilder& Int64(std::int64_t v) {
    Kind(FormValueKind::kInt64);
    return Little(static_cast<std::uint64_t>(v), 8);
  }
  // An extended value from its parts: 64-bit mantissa (integer bit
  // explicit) and the 16-bit sign-and-exponent field.
  FormBuilder& Extended(std::uint64_t mantissa, std::uint16_t sign_exponent) {
    Kind(FormValueKind::kExtended);
    Little(mantissa, 8);
    return Little(sign_exponent, 2);
  }
  // An extended value holding exactly the double `v` (finite, not zero).
  FormBuilder& ExtendedOf(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = biased - 1023;
    if (biased == 0) {
      exponent = -1022;
      while ((mantissa & (std::uint64_t{1} << 52)) == 0) {
        mantissa <<= 1;
        --exponent;
      }
    } else {
      mantissa |= std::uint64_t{1} << 52;
    }
    return Extended(mantissa << 11, static_cast<std::uint16_t>((negative ? 0x8000 : 0) |
                                                               (exponent + 16383)));
  }
  FormBuilder& Double(double v) {
    Kind(FormValueKind::kDouble);
    return Little(std::bit_cast<std::uint64_t>(v), 8);
  }
  FormBuilder& Single(float v) {
    Kind(FormValueKind::kSingle);
    return Little(std::bit_cast<std::uint32_t>(v), 4);
  }
  FormBuilder& Currency(std::int64_t ten_thousandths) {
    Kind(FormValueKind::kCurrency);
    return Little(static_cast<std::uint64_t>(ten_thousandths), 8);
  }
  FormBuilder& Date(double days) {
    Kind(FormValueKind::kDate);
    return Little(std::bit_cast<std::uint64_t>(days), 8);
  }
  FormBuilder& String(std::string_view text) {
    Kind(FormValueKind::kString);
    return Short(text);
  }
  FormBuilder& LString(std::string_view text) {
    Kind(FormValueKind::kLString);
    Little(text.size(), 4);
    return Raw(text);
  }
  FormBuilder& WString(std::u16string_view text) {
    Kind(FormValueKind::kWString);
    Little(text.size(), 4);
    for (char16_t unit : text) Little(unit, 2);
    return *this;
  }
  FormBuilder& Utf8String(std::string_view text) {
    Kind(FormValueKind::kUtf8String);
    Little(text.size(), 4);
    return Raw(text);
  }
  FormBuilder& Ident(std::string_view name) {
    Kind(FormValueKind::kIdent);
    return Short(name);
  }
  FormBuilder& False() { return Kind(FormValueKind::kFalse); }
  FormBuilder& True() { return Kind(FormValueKind::kTrue); }
  FormBuilder& Nil() { return Kind(FormValueKind::kNil); }
  FormBuilder& Null() { return Kind(FormValueKind::kNull); }
  FormBuilder& Binary(std::string_view data) {
    Kind(FormValueKind::kBinary);
    Little(data.size(), 4);
    return Raw(data);
  }
  FormBuilder& Set(const std::vector<std::string>& elements) {
    Kind(FormValueKind::kSet);
    for (const auto& e : elements) Short(e);
    return Short("");
  }
  // Lists and collections are closed with End().
  FormBuilder& List() { return Kind(FormValueKind::kList); }
  FormBuilder& Collection() { return Kind(FormValueKind::kCollection); }
  // A collection item, with its optional index; its properties follow, then
  // End().
  FormBuilder& Item(std::optional<std::int32_t> index = {}) {
    if (index) {
      if (*index >= -128 && *index <= 127) {
        Int8(static_cast<std::int8_t>(*index));
      } else {
        Int32(*index);
      }
    }
    return List();
  }

 private:
  std::string bytes_;
};

// The 16-bit resource header of type 10 with a text name (or, for an empty
// name, the ordinal form), and the data size.
inline std::string FormResourceHeader(std::string_view name, std::uint32_t data_size) {
  FormBuilder header;
  header.Byte(0xFF).Little(10, 2);
  if (name.empty()) {
    header.Byte(0xFF).Little(1, 2);
  } else {
    header.Raw(name).Byte(0);
  }
  header.Little(0x1030, 2).Little(data_size, 4);
  return header.bytes();
}

// A whole form file: header, "TPF0" and the object stream `body`.
inline std::string FormResource(const FormBuilder& body,
                                std::string_view name = "TFORM1") {
  const std::string stream = "TPF0" + body.bytes();
  return FormResourceHeader(name, static_cast<std::uint32_t>(stream.size())) + stream;
}

// A form with one property "P" whose value `value` writes.
inline std::string OneProperty(const std::function<void(FormBuilder&)>& value) {
  FormBuilder body;
  body.Object("TForm1", "Form1").Property("P");
  value(body);
  body.End().End();
  return FormResource(body);
}

}  // namespace vekpage

#endif  // VEKPAGE_FORMS_FORM_FIXTURE_H_
