#ifndef VEKPAGE_PDF_DEFLATER_H_
#define VEKPAGE_PDF_DEFLATER_H_

// Deflate in zlib's wrapping, as FlateDecode reads it (libdeflate's
// compressor). One per thread: a Deflater is not thread-safe.

#include <string>

struct libdeflate_compressor;

namespace vekpage {

class Deflater {
 public:
  Deflater() = default;
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Replaces `out` with `in` compressed. The compressor is made at the
  // first call (std::bad_alloc when it cannot be); raises
  // PdfError("Cannot compress the page") when the compressor fails.
  void Compress(const std::string& in, std::string& out);

 private:
  libdeflate_compressor* compressor_ = nullptr;
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_DEFLATER_H_
