/*
 * Opens the path first and then judges the opened source's own status, so the stream is handed a
 * source only after it has passed.
 */
#include "print/checked_file.h"

#include <sys/stat.h>

#include <memory>

#include "print/run_inputs.h"
#include "source/byte_source.h"

namespace vekpage {

std::unique_ptr<FileByteSource> OpenCheckedSource(const std::string& path,
                                                  const std::optional<FileIdentity>& identity) {
  auto source = std::make_unique<FileByteSource>(path);
  const FileIdentity opened = FileIdentity::Of(source->Status());
  // Without an identity, any regular file passes.
  if (!S_ISREG(source->Status().st_mode) || (identity && !opened.SameFile(*identity))) {
    throw EInputFile(path, kReplacedDuringRun);
  }
  return source;
}

FileIdentity OpenCheckedFile(SourceLineStream& stream, const std::string& path,
                             const std::optional<FileIdentity>& identity) {
  // Closed before the check, so a throw below leaves no earlier file open.
  stream.Close();
  std::unique_ptr<FileByteSource> source = OpenCheckedSource(path, identity);
  // Taken before the move, which leaves `source` null.
  const FileIdentity opened = FileIdentity::Of(source->Status());
  stream.Open(std::move(source));
  return opened;
}

}  // namespace vekpage
