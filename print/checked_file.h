#ifndef VEKPAGE_PRINT_CHECKED_FILE_H_
#define VEKPAGE_PRINT_CHECKED_FILE_H_

#include <memory>
#include <optional>
#include <string>

#include "source/byte_source.h"
#include "source/file_identity.h"
#include "source/source_line_stream.h"

namespace vekpage {

// Opens `path` on `stream` by its name again, after the run checked it: only
// a regular file is read, and with `identity` only the one the run checked
// under that name, so that a link or another file put in its place since is
// never read (a device would read forever). Returns what was opened. Raises
// EInOutError from the open and EInputFile(path, kReplacedDuringRun) for
// anything else; the stream stays closed then.
FileIdentity OpenCheckedFile(SourceLineStream& stream, const std::string& path,
                             const std::optional<FileIdentity>& identity);
// The same open, as a source of its own: what OpenCheckedFile would read.
// Raises as it does.
std::unique_ptr<FileByteSource> OpenCheckedSource(const std::string& path,
                                                  const std::optional<FileIdentity>& identity);

}  // namespace vekpage

#endif  // VEKPAGE_PRINT_CHECKED_FILE_H_
