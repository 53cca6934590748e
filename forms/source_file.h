#ifndef VEKPAGE_FORMS_SOURCE_FILE_H_
#define VEKPAGE_FORMS_SOURCE_FILE_H_

#include <memory>
#include <string>

#include "source/source_line_stream.h"

namespace vekpage {

// Opens `file_name` for reading on `stream`. A stream still open is closed
// first, before any conversion, so that it holds no scratch file then. A form
// file (IsFormFile) is converted to text in the scratch file and the scratch
// file is read in its place (OpenConvertedFormFile). Raises the close's, the
// conversion's or the open's error, and the stream stays closed.
void OpenSourceFile(SourceLineStream& stream, const std::string& file_name);

// The same, with the caller saying whether `file_name` is a form file: a
// companion form found for a unit is one whatever the letter case of its
// extension.
void OpenSourceFile(SourceLineStream& stream, const std::string& file_name,
                    bool form_file);

// The same for an input whose bytes come from `data` (a copy of an input
// that could be read only once): a form file is converted from `data`, any
// other file is read from it.
void OpenSourceFile(SourceLineStream& stream, bool form_file,
                    std::unique_ptr<ByteSource> data);

}  // namespace vekpage

#endif  // VEKPAGE_FORMS_SOURCE_FILE_H_
