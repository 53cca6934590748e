// libFuzzer target for the glob matcher: any pattern and path must give an
// answer, in time proportional to their lengths (the fuzzer's timeout
// catches a matcher that backtracks), and a pattern without wildcards
// matches the path it spells.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "project/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The pattern, a NUL, then the path; without a NUL both are the input.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view path =
      nul == std::string_view::npos ? input : input.substr(nul + 1);
  const bool matched = vekpage::MatchesGlob(pattern, path);
  // A name that no wildcard is in stands for itself.
  if (pattern == path && !pattern.empty() &&
      pattern.find_first_of("*?") == std::string_view::npos && !matched) {
    std::abort();
  }
  return 0;
}
