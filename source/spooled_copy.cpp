/*
 * Drains a descriptor that can be read only once into an unnamed file, then hands out readers of
 * that file. Make returns an object only after the input has reached its end, so no reader sees a
 * partial copy and the size is final.
 */
#include "source/spooled_copy.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "os/file_io.h"
#include "os/temporary_file.h"
#include "source/source_errors.h"

namespace vekpage {

namespace {

constexpr std::size_t kCopyChunk = 64 * 1024;

std::string CannotKeep(const std::string& folder, int err) {
  return "cannot keep a copy in " + folder + ": " + std::strerror(err);
}

}  // namespace

std::unique_ptr<SpooledCopy> SpooledCopy::Make(int fd, const std::string& folder) {
  UniqueFd copy;
  try {
    copy = OpenUnnamedFile(folder);
  } catch (const ETemporaryFile& e) {
    throw ECopyError(CannotKeep(folder, e.code().value()));
  }
  std::vector<char> buffer(kCopyChunk);
  std::uint64_t size = 0;
  for (;;) {
    // A shared standard input may have been left non-blocking by another
    // program: its data is waited for.
    const ReadResult got = ReadSome(fd, buffer.data(), buffer.size(), WhenNoData::kWait);
    if (got.error != 0) throw ECopyError(std::strerror(got.error));
    if (got.size == 0) break;
    if (const int err = WriteAll(copy.Get(), buffer.data(), got.size)) {
      throw ECopyError(CannotKeep(folder, err));
    }
    size += got.size;
  }
  return std::unique_ptr<SpooledCopy>(new SpooledCopy(std::move(copy), size));
}

std::unique_ptr<ByteSource> SpooledCopy::Reader() const {
  // Duplicates share one file offset, so the readers stay independent only because
  // PositionalByteSource reads by position. The duplicate lets a reader close its own descriptor
  // without ending fd_.
  const int fd = ::fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw EInOutError(InOutCodeFromErrno(errno, std::string()));
  return std::make_unique<PositionalByteSource>(fd);
}

}  // namespace vekpage
