#include "forms/source_file.h"

#include <string>

#include "forms/form_file.h"
#include "source/file_names.h"

namespace vekpage {

void OpenSourceFile(SourceLineStream& stream, const std::string& file_name) {
  // Closed first: a stream left open on the scratch file would stand in the
  // way of the conversion that writes it.
  stream.Close();
  if (IsFormFile(file_name)) {
    stream.Open(ConvertFormFile(file_name));
  } else {
    stream.Open(file_name);
  }
}

}  // namespace vekpage
