#ifndef VEKPAGE_PDF_CONTENT_STREAM_H_
#define VEKPAGE_PDF_CONTENT_STREAM_H_

// The content stream of a page: its ops (page_ops.h) as PDF operators,
// in device units (y downwards from the page's top-left corner) scaled to
// points. Fonts are named /F and the font's number, as the page resources
// name them. Callable on any thread; the ops are only read.

#include <string>

#include "pdf/page_ops.h"

namespace vekpage {

// Replaces `out` with the content of a page `height_pt` points high at
// `dpi` device units per inch.
void BuildContentStream(const PageOps& ops, double height_pt, int dpi, std::string& out);

}  // namespace vekpage

#endif  // VEKPAGE_PDF_CONTENT_STREAM_H_
