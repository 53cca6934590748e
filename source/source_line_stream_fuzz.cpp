// libFuzzer target for the line stream: any bytes, read whole or in short
// pieces, must give the same lines, none holding a line end or more than
// kLineLimit bytes, nor more bytes in all than the input can give (the
// input's own bytes; UTF-16 after a byte-order mark grows into UTF-8 by up to
// half again, and an odd last byte into a three-byte U+FFFD), and the memory
// held stays within its bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "source/byte_source.h"
#include "source/source_line_stream.h"

namespace {

// The most bytes of text `data` can give.
std::size_t MostBytesOf(const std::string& data) {
  const bool utf16 = data.size() >= 2 && ((data[0] == '\xFF' && data[1] == '\xFE') ||
                                          (data[0] == '\xFE' && data[1] == '\xFF'));
  return utf16 ? data.size() / 2 * 3 + 3 : data.size();
}

std::vector<std::string> Lines(const std::string& data, std::size_t chunk) {
  const std::size_t most = MostBytesOf(data);
  vekpage::SourceLineStream stream;
  stream.Open(std::make_unique<vekpage::MemoryByteSource>(data, chunk));
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  while (!stream.AtEnd()) {
    lines.push_back(stream.ReadLine());
    const std::string& line = lines.back();
    bytes += line.size();
    if (line.size() > vekpage::SourceLineStream::kLineLimit ||
        line.find_first_of("\r\n") != std::string::npos || bytes > most ||
        stream.HeldBytes() > 64 * 1024 + 2 * vekpage::SourceLineStream::kLineLimit) {
      std::abort();
    }
  }
  // At the end, every later line is empty and the end stays.
  if (!stream.ReadLine().empty() || !stream.AtEnd()) std::abort();
  stream.Close();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::size_t chunk = 1 + size % 7;
  if (Lines(bytes, 0) != Lines(bytes, chunk)) std::abort();
  return 0;
}
