#ifndef VEKPAGE_PDF_PAGE_JOB_H_
#define VEKPAGE_PDF_PAGE_JOB_H_

// A page on its way into the PDF: its ops while it is drawn, then its
// compressed content stream once built (by a worker of the PagePool or by
// the writer itself).

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "pdf/ascii_lines.h"
#include "pdf/deflater.h"
#include "pdf/embedded_font.h"
#include "pdf/page_ops.h"

namespace vekpage {

struct PageJob {
  PageOps ops;
  std::string content;       // scratch of Build
  std::string packed;        // the compressed content stream
  std::exception_ptr error;  // what Build raised, for the writer to raise
  bool done = false;         // built (or dropped); the pool's to set
  double height_pt = 0;
  int dpi = 600;
  GlyphCodeTables codes;  // the writer's fonts' codes, set as the page ends
  // The faces that the ascii lines of `ops` name, set as the page ends.
  std::vector<const AsciiLineFace*> line_faces;
  // What Build found the ascii lines to draw, for the writer to mark.
  AsciiLineUse line_use;
  PageOps laid_out;  // scratch of Build: the ops with the lines laid out
  // Built with nothing drawn on it (an empty back): no stream of its own,
  // `packed` empty; the writer gives it the document's one empty stream.
  bool blank = false;

  // Builds the content stream into `packed`, its ascii lines laid out and
  // what they draw in `line_use`, and gives back the memory of the ops.
  // Raises what the deflater raises.
  void Build(Deflater& deflater);
  // Builds the page when nothing is drawn on it (blank, no stream of its
  // own), which needs no deflater, and says whether it did; else does
  // nothing.
  bool BuildIfBlank();
  // What building it costs, in words of ops: its ops, and for a page with
  // any a part of its own for the stream (the compressor's tables, the
  // stream's frame), which a page of a few lines weighs as much as its
  // lines. 0 for a page with nothing drawn, which needs no building.
  std::size_t Weight() const;
  // Empty and unbuilt, for a page of `height_pt` at `dpi`.
  void Reset(double page_height_pt, int page_dpi);
};

}  // namespace vekpage

#endif  // VEKPAGE_PDF_PAGE_JOB_H_
