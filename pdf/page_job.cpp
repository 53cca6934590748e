#include "pdf/page_job.h"

#include "pdf/content_stream.h"

namespace vekpage {

bool PageJob::BuildIfBlank() {
  line_use.clear();
  blank = ops.Empty();
  if (!blank) return false;
  packed.clear();
  ops.Release();
  return true;
}

void PageJob::Build(Deflater& deflater) {
  if (BuildIfBlank()) return;
  // A line is recorded only when it draws something: a page of lines is
  // never blank.
  const PageOps* drawn = &ops;
  if (ops.HasAsciiLines()) {
    LayOutAsciiLines(ops, line_faces, laid_out, line_use);
    drawn = &laid_out;
  }
  BuildContentStream(*drawn, codes, height_pt, dpi, content);
  deflater.Compress(content, packed);
  ops.Release();
  laid_out.Release();
  std::string().swap(content);
}

std::size_t PageJob::Weight() const {
  // Measured (the build's samples of 2,000 pages of 50 lines against 725
  // of 138): a stream of its own costs about what 470 words of ops do.
  constexpr std::size_t kStreamWeight = 512;
  return ops.Empty() ? 0 : ops.words().size() + kStreamWeight;
}

void PageJob::Reset(double page_height_pt, int page_dpi) {
  ops.Clear();
  line_use.clear();
  packed.clear();
  error = nullptr;
  done = false;
  blank = false;
  height_pt = page_height_pt;
  dpi = page_dpi;
}

}  // namespace vekpage
