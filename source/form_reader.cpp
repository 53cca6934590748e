/*
 * Checks the start of a form stream byte by byte: the resource header first, then the signature
 * TPF0. Input hands over single bytes and turns the source's EInOutError into an EReadError. Data
 * that ends or differs within the header raises EInvalidImage, while a short or wrong signature
 * raises EReadError.
 */
#include <cstdint>
#include <cstring>
#include <string>

#include "source/byte_source.h"
#include "source/form_file.h"
#include "source/source_errors.h"

namespace vekpage {
namespace {

class Input {
 public:
  explicit Input(ByteSource& source) : source_(source) {}
  // False at the end of the data.
  bool TryByte(std::uint8_t& byte) {
    char c;
    std::size_t got;
    try {
      got = source_.Read(&c, 1);
    } catch (const EInOutError&) {
      throw EReadError(kStreamReadError);
    }
    if (got == 0) return false;
    byte = static_cast<std::uint8_t>(c);
    return true;
  }

 private:
  ByteSource& source_;
};

}  // namespace

void FormResourceToText(ByteSource& input, TextSink& /*output*/) {
  Input in(input);
  std::uint8_t b[3];
  for (auto& byte : b) {
    if (!in.TryByte(byte)) throw EInvalidImage(kInvalidStreamFormat);
  }
  if (b[0] != 0xFF || b[1] != 10 || b[2] != 0) throw EInvalidImage(kInvalidStreamFormat);
  std::uint8_t byte;
  if (!in.TryByte(byte)) throw EInvalidImage(kInvalidStreamFormat);
  // After a 0xFF exactly two more bytes are taken; otherwise bytes are passed up to a zero, so a
  // first byte of 0 is already the end.
  if (byte == 0xFF) {
    for (int i = 0; i < 2; ++i)
      if (!in.TryByte(byte)) throw EInvalidImage(kInvalidStreamFormat);
  } else {
    while (byte != 0)
      if (!in.TryByte(byte)) throw EInvalidImage(kInvalidStreamFormat);
  }
  for (int i = 0; i < 6; ++i)
    if (!in.TryByte(byte)) throw EInvalidImage(kInvalidStreamFormat);
  char sig[4];
  for (char& c : sig) {
    if (!in.TryByte(byte)) throw EReadError(kInvalidStreamFormat);
    c = static_cast<char>(byte);
  }
  if (std::memcmp(sig, "TPF0", 4) != 0) throw EReadError(kInvalidStreamFormat);
  throw EReadError(kStreamReadError);
}

}  // namespace vekpage
