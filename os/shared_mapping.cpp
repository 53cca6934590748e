#include "os/shared_mapping.h"

#include <mutex>
#include <unordered_map>

namespace vekpage {

std::shared_ptr<const MappedFile> MapShared(const std::string& path, int& error) {
  static std::mutex mutex;
  // Weak: the mapping goes with its last holder; a name whose holders are
  // all gone is mapped again, so that a replaced file is read anew.
  static std::unordered_map<std::string, std::weak_ptr<const MappedFile>> mapped;
  std::lock_guard<std::mutex> lock(mutex);
  std::weak_ptr<const MappedFile>& slot = mapped[path];
  if (std::shared_ptr<const MappedFile> held = slot.lock()) return held;
  auto file = std::make_shared<MappedFile>();
  if ((error = file->Open(path)) != 0) {
    mapped.erase(path);
    return nullptr;
  }
  slot = file;
  return file;
}

}  // namespace vekpage
