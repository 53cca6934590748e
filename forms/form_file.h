#ifndef VEKPAGE_FORMS_FORM_FILE_H_
#define VEKPAGE_FORMS_FORM_FILE_H_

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
// EInvalidImage("Invalid stream format") for a missing or cut-short resource
// header, EReadError("Invalid stream format") for a missing signature,
// EReadError("Stream read error") when the data ends early or `input` fails,
// EReadError("Invalid property value") for a collection item that is not a
// list, a value of unknown kind, a child position that is not an integer, or
// nesting deeper than kFormNestingLimit (source/form_reader.h); a failure
// of `output` passes through. The text written before a failure stays
// written. Memory grows only with the bytes actually read, whatever lengths
// the data claims. Bytes after the top object are not read.
// Locale-independent: the process's locale is neither read nor changed.
void FormResourceToText(ByteSource& input, TextSink& output);

// True when `input` begins with a form resource: the resource header and the
// form stream's signature "TPF0". Reads no further; never raises (a read
// failure counts as no form).
bool BeginsAsFormResource(ByteSource& input);

// The scratch file's full name: "$TMPDIR/X.TXT" when TMPDIR is set and not
// empty (existing or not), else "/tmp/X.TXT" when /tmp is a folder, else
// "X.TXT" in the current folder. One "/" before "X.TXT", however TMPDIR ends.
std::string ScratchFileName();

// Converts the form file `file_name` into the scratch file and returns the
// scratch file's name. Nothing is cached: every call converts anew.
// Raises EFOpenError("Cannot open file <file_name>") when the form file
// cannot be opened for reading or is a folder, before the scratch file is
// touched. The scratch file is opened without following a link, created with
// mode 0600, and refused with EFCreateError("Cannot create file <scratch>")
// when it cannot be opened, is not a regular file of the effective user, or
// is locked (flock) by another reader or writer; only then is it emptied,
// and it stays locked exclusively while it is written. Then the
// conversion's errors, or EWriteError("Stream write error") when the text
// cannot be stored; the scratch file holds the text up to the failure. The
// scratch file is closed first, then the form file, on every path.
std::string ConvertFormFile(const std::string& file_name);

}  // namespace vekpage

#endif  // VEKPAGE_FORMS_FORM_FILE_H_
