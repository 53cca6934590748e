#ifndef VEKPAGE_FORMS_FORM_READER_H_
#define VEKPAGE_FORMS_FORM_READER_H_

// The reader of binary form resources behind FormResourceToText
// (forms/form_file.h).

namespace vekpage {

// How deeply objects, lists, collections and collection items may nest
// inside one another; one level more fails with "Invalid property value".
inline constexpr int kFormNestingLimit = 64;

// Value kinds of the form stream, by their stored tag byte.
enum class FormValueKind : unsigned char {
  kNull = 0,
  kList = 1,
  kInt8 = 2,
  kInt16 = 3,
  kInt32 = 4,
  kExtended = 5,
  kString = 6,
  kIdent = 7,
  kFalse = 8,
  kTrue = 9,
  kBinary = 10,
  kSet = 11,
  kLString = 12,
  kNil = 13,
  kCollection = 14,
  kSingle = 15,
  kCurrency = 16,
  kDate = 17,
  kWString = 18,
  kInt64 = 19,
  kUtf8String = 20,
  kDouble = 21,
};

// Object flags, in the low bits of a 0xF0 prefix byte before an object.
inline constexpr unsigned char kFormFlagInherited = 1;
inline constexpr unsigned char kFormFlagChildPos = 2;
inline constexpr unsigned char kFormFlagInline = 4;

}  // namespace vekpage

#endif  // VEKPAGE_FORMS_FORM_READER_H_
