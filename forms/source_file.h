#ifndef VEKPAGE_FORMS_SOURCE_FILE_H_
#define VEKPAGE_FORMS_SOURCE_FILE_H_

#include <string>

#include "source/source_line_stream.h"

namespace vekpage {

// Opens `file_name` for reading on `stream`. A stream still open is closed
// first, before any conversion, so that it holds no scratch file then. A form
// file (IsFormFile) is converted to text in the scratch file (ConvertFormFile)
// and the scratch file is opened in its place. Raises the close's, the
// conversion's or the open's error, and the stream stays closed.
void OpenSourceFile(SourceLineStream& stream, const std::string& file_name);

// The same, with the caller saying whether `file_name` is a form file: a
// companion form found for a unit is one whatever the letter case of its
// extension.
void OpenSourceFile(SourceLineStream& stream, const std::string& file_name,
                    bool form_file);

}  // namespace vekpage

#endif  // VEKPAGE_FORMS_SOURCE_FILE_H_
