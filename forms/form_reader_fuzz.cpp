// libFuzzer target for the form reader: any bytes must give text or one of
// the stream errors, never a crash, a hang, another exception or text out of
// proportion to the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "source/byte_source.h"
#include "forms/form_file.h"
#include "source/source_errors.h"

namespace {

class CountingSink : public vekpage::TextSink {
 public:
  void Write(std::string_view text) override { written_ += text.size(); }
  std::size_t written() const { return written_; }

 private:
  std::size_t written_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Some inputs arrive in short reads, to reach the refilling of the buffer.
  const std::size_t chunk = size % 3 == 0 ? 0 : 1 + size % 7;
  vekpage::MemoryByteSource source(std::string(reinterpret_cast<const char*>(data), size),
                                   chunk);
  CountingSink sink;
  try {
    vekpage::FormResourceToText(source, sink);
  } catch (const vekpage::EStreamError&) {
  }
  // Each input byte makes at most a line end and its indentation, a #code or
  // a few digits; nothing may multiply it beyond that.
  if (sink.written() > 300 * size + 1000) std::abort();
  return 0;
}
