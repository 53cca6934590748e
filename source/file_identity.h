#ifndef VEKPAGE_SOURCE_FILE_IDENTITY_H_
#define VEKPAGE_SOURCE_FILE_IDENTITY_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

namespace vekpage {

// Which file an open descriptor or a name led to, and how it stood then: a
// file checked once and opened again is refused unless it is the same file
// (device and inode), and a file read twice must not have changed between
// (size and modification time).
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static FileIdentity Of(const struct stat& st) {
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  }
  bool SameFile(const FileIdentity& other) const {
    return device == other.device && inode == other.inode;
  }
  bool SameContent(const FileIdentity& other) const {
    return SameFile(other) && size == other.size &&
           modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

}  // namespace vekpage

#endif  // VEKPAGE_SOURCE_FILE_IDENTITY_H_
