#include "print/checked_file.h"

#include <sys/stat.h>

#include <memory>

#include "print/run_inputs.h"
#include "source/byte_source.h"

namespace vekpage {

FileIdentity OpenCheckedFile(SourceLineStream& stream, const std::string& path,
                             const std::optional<FileIdentity>& identity) {
  stream.Close();
  auto source = std::make_unique<FileByteSource>(path);
  const FileIdentity opened = FileIdentity::Of(source->Status());
  if (!S_ISREG(source->Status().st_mode) || (identity && !opened.SameFile(*identity))) {
    throw EInputFile(path, kReplacedDuringRun);
  }
  stream.Open(std::move(source));
  return opened;
}

}  // namespace vekpage
