/*
 * Packs each input whole into its own zlib stream, reusing one libdeflate compressor from call to
 * call.
 */
#include "pdf/deflater.h"

#include <libdeflate.h>

#include <new>

#include "pdf/pdf_types.h"

namespace vekpage {

Deflater::~Deflater() {
  if (compressor_ != nullptr) libdeflate_free_compressor(compressor_);
}

void Deflater::Compress(const std::string& in, std::string& out) {
  if (compressor_ == nullptr) {
    compressor_ = libdeflate_alloc_compressor(level_);
    if (compressor_ == nullptr) throw std::bad_alloc();
  }
  // Sized for the worst case first, since libdeflate writes into a fixed buffer and returns 0 if
  // the result does not fit.
  out.resize(libdeflate_zlib_compress_bound(compressor_, in.size()));
  const std::size_t n =
      libdeflate_zlib_compress(compressor_, in.data(), in.size(), out.data(), out.size());
  if (n == 0) throw PdfError("Cannot compress the page");
  out.resize(n);
}

}  // namespace vekpage
