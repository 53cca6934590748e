#ifndef VEKPAGE_SOURCE_FORM_FILE_H_
#define VEKPAGE_SOURCE_FORM_FILE_H_

#include <string>
#include <string_view>

#include "source/byte_source.h"

namespace vekpage {

// Where the text description goes. Write raises EWriteError("Stream write
// error") when the text cannot be stored.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void Write(std::string_view text) = 0;
};

// Converts a binary form resource (the 16-bit resource header of type 10,
// then the "TPF0" form stream) read from `input` to its text description,
// written to `output` as it is made, with CR LF line ends. Raises
// EInvalidImage/EReadError("Invalid stream format") for a missing header or
// signature, EReadError("Stream read error") when the data ends early or
// cannot be read, EReadError("Invalid property value") for a collection item
// that is not a list, or nesting deeper than the reader allows; the text
// written before the failure stays written. Allocates nothing larger than
// what is left of the input. Locale-independent.
void FormResourceToText(ByteSource& input, TextSink& output);

// The scratch file's full name: "$TMPDIR/X.TXT" when TMPDIR is set and not
// empty, else "/tmp/X.TXT"; "X.TXT" in the current folder when there is no
// temporary folder at all.
std::string ScratchFileName();

// Converts the form file `file_name` into the scratch file and returns the
// scratch file's name. Raises EFOpenError("Cannot open file <file_name>")
// before touching the scratch file, EFCreateError("Cannot create file
// <scratch>"), or the conversion's errors (the scratch file then holds the
// text up to the failure). Both files are closed on every path.
std::string ConvertFormFile(const std::string& file_name);

}  // namespace vekpage

#endif  // VEKPAGE_SOURCE_FORM_FILE_H_
