#ifndef VEKPAGE_PDF_DEFLATER_H_
#define VEKPAGE_PDF_DEFLATER_H_

// Deflate in zlib's wrapping, as FlateDecode reads it (libdeflate's
// compressor). One per thread: a Deflater is not thread-safe.

#include <string>

struct libdeflate_compressor;

namespace vekpage {

class Deflater {
 public:
  // The level of pages' content: libdeflate's fastest, which takes two
  // thirds of the time of level 6 over a listing's content for 6 % more
  // bytes.
  static constexpr int kPageLevel = 1;
  // The level of what a PDF has once (fonts, maps), whose time is
  // negligible beside the pages': level 1 would make a short listing's
  // font program 2 % larger.
  static constexpr int kDocumentLevel = 6;

  explicit Deflater(int level = kPageLevel) : level_(level) {}
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Replaces `out` with `in` compressed. The compressor is made at the
  // first call (std::bad_alloc when it cannot be); raises
  // PdfError("Cannot compress the page") when the compressor fails.
  void Compress(const std::string& in, std::string& out);

 private:
  int level_;
  libdeflate_compressor* compressor_ = nullptr;
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_DEFLATER_H_
