#ifndef VEKPAGE_TEST_SUPPORT_FILES_H_
#define VEKPAGE_TEST_SUPPORT_FILES_H_

// Whole files written and read back, for the tests of every folder.

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vekpage::test_support {

// Writes `bytes` to `path`, replacing what was there, and returns `path`.
// Raises std::runtime_error("cannot write PATH") when that fails.
inline std::string WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

// The bytes of `path`. Raises std::runtime_error("cannot read PATH") when it
// cannot be opened or read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

}  // namespace vekpage::test_support

#endif  // VEKPAGE_TEST_SUPPORT_FILES_H_
