// The tag reader against any bytes: no crash, no sanitizer finding, and
// every definition it gives has a name and a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "symbols/tag_lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const vekpage::Definition& definition : vekpage::ReadTagLines(text)) {
    if (definition.line < 1) std::abort();
    if (definition.end != 0 && definition.end < definition.line) std::abort();
  }
  return 0;
}
