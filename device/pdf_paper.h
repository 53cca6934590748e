#ifndef VEKPAGE_DEVICE_PDF_PAPER_H_
#define VEKPAGE_DEVICE_PDF_PAPER_H_

// The paper of the PDF destinations that have no printer to ask. Internal to
// device/.

#include "device/pdf_destination.h"
#include "device/printers.h"

namespace vekpage {

// `paper` in portrait with a printable area inset by 1/4 inch on every side,
// `dpi` device units per inch.
PaperLayout PdfPaperLayout(Paper paper, int dpi);

}  // namespace vekpage

#endif  // VEKPAGE_DEVICE_PDF_PAPER_H_
