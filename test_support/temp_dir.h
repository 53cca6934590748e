#ifndef VEKPAGE_TEST_SUPPORT_TEMP_DIR_H_
#define VEKPAGE_TEST_SUPPORT_TEMP_DIR_H_

// A folder of a test's own, for the test binaries of every folder.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vekpage::test_support {

// A fresh folder under $TMPDIR (else /tmp), made with mkdtemp so that tests
// running side by side never meet, and removed with everything in it at the
// end. Raises std::runtime_error when it cannot be made.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vekpage-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The full name of `name` in the folder.
  std::string File(std::string_view name) const {
    return path_ + "/" + std::string(name);
  }
  std::string operator/(std::string_view name) const { return File(name); }

  // Writes `data` to `name` in the folder and returns its full name.
  std::string Write(std::string_view name, std::string_view data) const {
    const std::string file = File(name);
    std::ofstream(file, std::ios::binary) << data;
    return file;
  }

  // Every entry of the folder, hidden ones included.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::string path_;
};

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TEST_SUPPORT_TEMP_DIR_H_
