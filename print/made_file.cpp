#include "print/made_file.h"

#include <unistd.h>

#include <cerrno>
#include <optional>

#include "os/file_io.h"
#include "os/temporary_file.h"
#include "print/run_inputs.h"
#include "source/file_time.h"
#include "source/source_errors.h"
#include "source/spooled_copy.h"

namespace vekpage {

FileToPrint MadeFile(const std::string& name, const std::string& text,
                     std::time_t run_start) {
  const std::string folder = TemporaryFolder();
  const UniqueFd fd = OpenUnnamedFile(folder);
  if (const int err = WriteAll(fd.Get(), text.data(), text.size())) {
    throw EInOutError(err);
  }
  FileToPrint input;
  input.name = name;
  if (::lseek(fd.Get(), 0, SEEK_SET) != 0) throw EInOutError(errno);
  input.copy = SpooledCopy::Make(fd.Get(), folder);
  const std::optional<DosDateTime> time = DosTimeAt(run_start);
  if (!time) throw EUndatableInput(input.name);
  input.copy_time = *time;
  return input;
}

}  // namespace vekpage
