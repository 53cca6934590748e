#ifndef VEKPAGE_DEVICE_PDF_DESTINATION_H_
#define VEKPAGE_DEVICE_PDF_DESTINATION_H_

// Where a renderer's PDF goes: a file, standard output, a print queue.
// Internal to device/; callers use printers.h.

#include <cstddef>
#include <string>

#include "device/printer_device.h"

namespace vekpage {

// The paper of a destination in portrait, in points (1/72 inch), and the
// device resolution. Margins are the unprintable strips on each edge.
struct PaperLayout {
  double width = 0;
  double height = 0;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  int dpi = 600;
};

// Where the PDF of a document goes. The renderer calls, for one document:
// Open, then Write any number of times, then Send once for every complete PDF
// (a flush or the document's end), Write again for the next PDF after a
// non-final Send; or Discard at any point. Every call but Discard may raise
// EPrinter; after a failure the renderer calls Discard.
class PdfDestination {
 public:
  virtual ~PdfDestination() = default;
  // The paper; may raise EPrinter when the destination cannot be reached.
  // Called by the first operation needing a measurement; the answer is kept.
  virtual PaperLayout Layout() = 0;
  // A document named `title` (never empty) begins, its pages to go on the
  // sheets as `sides` says; `name` is what it holds as its description
  // gives it (PrinterDevice::SetDescription), empty when none. A
  // destination with sheets that cannot print them so raises
  // ETwoSidedUnsupported.
  virtual void Open(const std::string& title, const std::string& name, Sides sides) = 0;
  virtual void Write(const unsigned char* data, std::size_t size) = 0;
  // Whether FlushPages should end the PDF so far and Send it.
  virtual bool SendsOnFlush() const = 0;
  // The bytes written since Open or the last Send are a complete PDF of
  // `pages` pages (at least one). `last` is true at the document's end.
  virtual void Send(int pages, bool last) = 0;
  // Drops whatever has not been sent. Never raises.
  virtual void Discard() noexcept = 0;
  // Whether destroying the printer with a document open ends the document
  // (its pages print) rather than discarding it.
  virtual bool EndsOnDestroy() const = 0;
  // Where the destination's warnings go (PrinterDevice::SetWarningHandler).
  virtual void SetWarningHandler(DeviceWarningHandler handler) { (void)handler; }
};

}  // namespace vekpage

#endif  // VEKPAGE_DEVICE_PDF_DESTINATION_H_
