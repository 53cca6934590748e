#ifndef VEKPAGE_PDF_CONTENT_STREAM_H_
#define VEKPAGE_PDF_CONTENT_STREAM_H_

// The content stream of a page: its ops (page_ops.h) as PDF operators,
// in device units (y downwards from the page's top-left corner) scaled to
// points. Fonts are named /F and the font's number, as the page resources
// name them, and glyphs by their codes in the PDF under way (`codes`).
// Callable on any thread; the ops and the codes are only read.

#include <string>

#include "pdf/embedded_font.h"
#include "pdf/page_ops.h"

namespace vekpage {

// Replaces `out` with the content of a page `height_pt` points high at
// `dpi` device units per inch. `ops` has no ascii line (they are laid out
// first: ascii_lines.h).
void BuildContentStream(const PageOps& ops, const GlyphCodeTables& codes,
                        double height_pt, int dpi, std::string& out);

}  // namespace vekpage

#endif  // VEKPAGE_PDF_CONTENT_STREAM_H_
