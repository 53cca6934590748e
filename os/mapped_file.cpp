/*
 * Maps a regular file for reading and owns the mapping until it is replaced, moved away or
 * destroyed. Open drops the old mapping first, so a failure leaves the object empty. The
 * descriptor closes when Open returns; the mapping stays valid without it.
 */
#include "os/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "os/file_io.h"
#include "os/unique_fd.h"

namespace vekpage {

MappedFile::~MappedFile() { Unmap(); }

// The source is left null and empty, so only one object unmaps the memory.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void MappedFile::Unmap() noexcept {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

int MappedFile::Open(const std::string& path) {
  Unmap();
  // O_NONBLOCK: a FIFO put where a file was expected must not hang the open.
  const UniqueFd fd = OpenFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (!fd) return errno;
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  // mmap refuses a length of 0 with EINVAL, so an empty file keeps the null state and counts as
  // success.
  if (st.st_size == 0) return 0;
  void* at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE,
                    fd.Get(), 0);
  if (at == MAP_FAILED) return errno;
  data_ = static_cast<const char*>(at);
  size_ = static_cast<std::size_t>(st.st_size);
  return 0;
}

}  // namespace vekpage
