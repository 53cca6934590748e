/*
 * Opens a path for lexing, handing its source to the stream only after the checks on the opened
 * file pass.
 */
#include "print/file_to_lex.h"

#include <sys/stat.h>

#include <memory>

#include "print/run_inputs.h"
#include "source/byte_source.h"

namespace vekpage {

void OpenFileToLex(SourceLineStream& stream, const std::string& path,
                   const std::optional<FileIdentity>& identity) {
  // Closed first, so a throw below leaves no earlier source open.
  stream.Close();
  auto source = std::make_unique<FileByteSource>(path);
  const bool same = !identity || FileIdentity::Of(source->Status()).SameFile(*identity);
  if (!S_ISREG(source->Status().st_mode) || !same) {
    throw EInputFile(path, kReplacedDuringRun);
  }
  stream.Open(std::move(source));
}

}  // namespace vekpage
