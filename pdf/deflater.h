#ifndef VEKPAGE_PDF_DEFLATER_H_
#define VEKPAGE_PDF_DEFLATER_H_

// Deflate in zlib's wrapping, as FlateDecode reads it (libdeflate's
// compressor). One per thread: a Deflater is not thread-safe.

#include <string>

struct libdeflate_compressor;

namespace vekpage {

class Deflater {
 public:
  // The level of pages' content and of what a PDF has once (fonts, maps):
  // libdeflate's fastest, which takes two thirds of the time of level 6
  // over a listing's content for 6 % more bytes. A font program grows by
  // about 3 % (Liberation Mono's subset of a long listing: 9,299 bytes
  // against 9,040), but a second compressor at a higher level cost a short run more
  // than its whole font: making it, clearing its tables at each stream and
  // compressing took 0.3 ms of a 7 ms run.
  static constexpr int kPageLevel = 1;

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
