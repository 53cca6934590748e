/*
 * Computes paper sizes in points, whatever the dpi; any paper but Letter gets A4 measures.
 */
#include "device/pdf_paper.h"

namespace vekpage {

PaperLayout PdfPaperLayout(Paper paper, int dpi) {
  constexpr double kInch = 72.0;
  PaperLayout layout;
  if (paper == Paper::kLetter) {
    layout.width = 8.5 * kInch;
    layout.height = 11 * kInch;
  } else {
    // Millimetres to points: 210 mm comes to about 595.28.
    layout.width = 210 / 25.4 * kInch;
    layout.height = 297 / 25.4 * kInch;
  }
  layout.left = layout.top = layout.right = layout.bottom = kInch / 4;
  layout.dpi = dpi;
  return layout;
}

}  // namespace vekpage
