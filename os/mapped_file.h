#ifndef VEKPAGE_OS_MAPPED_FILE_H_
#define VEKPAGE_OS_MAPPED_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace vekpage {

// A regular file mapped read-only into memory for the owner's life
// (mmap(2)), so that a large font file costs only the pages that are read.
// Move-only.
class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the file `path`. Returns 0, or the errno of the failure (EINVAL
  // for something that is no regular file, such as a folder or a FIFO);
  // the owner then holds nothing. An empty file maps as no bytes.
  int Open(const std::string& path);

  std::string_view bytes() const { return {data_, size_}; }

 private:
  void Unmap() noexcept;

  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace vekpage

#endif  // VEKPAGE_OS_MAPPED_FILE_H_
