/*
 * Builds a file from text the run holds in memory, for the passes to read like other input.
 * Appended text gathers in a buffer that is flushed to an unnamed temporary file, and Finish
 * writes the remainder, rewinds the file and makes the spooled copy from it. Append calls must
 * come before Finish.
 */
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
  MadeFileWriter writer;
  writer.Append(text);
  return writer.Finish(name, run_start);
}

MadeFileWriter::MadeFileWriter()
    : folder_(TemporaryFolder()), fd_(OpenUnnamedFile(folder_)) {}

void MadeFileWriter::Append(std::string_view text) {
  pending_ += text;
  if (pending_.size() < 64 * 1024) return;
  // WriteAll gives 0 on success and otherwise the error number that is thrown; the buffer is
  // cleared only after success.
  if (const int err = WriteAll(fd_.Get(), pending_.data(), pending_.size())) {
    throw EInOutError(err);
  }
  pending_.clear();
}

FileToPrint MadeFileWriter::Finish(const std::string& name, std::time_t run_start) {
  if (const int err = WriteAll(fd_.Get(), pending_.data(), pending_.size())) {
    throw EInOutError(err);
  }
  pending_.clear();
  FileToPrint input;
  input.name = name;
  // The writes left the offset at the end, so without this a read from the current position would
  // find nothing.
  if (::lseek(fd_.Get(), 0, SEEK_SET) != 0) throw EInOutError(errno);
  input.copy = SpooledCopy::Make(fd_.Get(), folder_);
  const std::optional<DosDateTime> time = DosTimeAt(run_start);
  if (!time) throw EUndatableInput(input.name);
  input.copy_time = *time;
  return input;
}

}  // namespace vekpage
