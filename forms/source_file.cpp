#include "forms/source_file.h"

#include <string>
#include <utility>

#include "forms/form_file.h"
#include "forms/form_names.h"

namespace vekpage {

void OpenSourceFile(SourceLineStream& stream, const std::string& file_name) {
  OpenSourceFile(stream, file_name, IsFormFile(file_name));
}

void OpenSourceFile(SourceLineStream& stream, const std::string& file_name,
                    bool form_file) {
  // Closed first: a stream left open on the scratch file would stand in the
  // way of the conversion that writes it.
  stream.Close();
  if (form_file) {
    stream.Open(OpenConvertedFormFile(file_name));
  } else {
    stream.Open(file_name);
  }
}

void OpenSourceFile(SourceLineStream& stream, bool form_file,
                    std::unique_ptr<ByteSource> data) {
  stream.Close();
  if (form_file) {
    stream.Open(OpenConvertedForm(*data));
  } else {
    stream.Open(std::move(data));
  }
}

}  // namespace vekpage
