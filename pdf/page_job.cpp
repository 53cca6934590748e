#include "pdf/page_job.h"

#include "pdf/content_stream.h"

namespace vekpage {

void PageJob::Build(Deflater& deflater) {
  blank = ops.Empty();
  if (blank) {
    packed.clear();
    ops.Release();
    return;
  }
  BuildContentStream(ops, codes, height_pt, dpi, content);
  deflater.Compress(content, packed);
  ops.Release();
  std::string().swap(content);
}

void PageJob::Reset(double page_height_pt, int page_dpi) {
  ops.Clear();
  packed.clear();
  error = nullptr;
  done = false;
  blank = false;
  height_pt = page_height_pt;
  dpi = page_dpi;
}

}  // namespace vekpage
