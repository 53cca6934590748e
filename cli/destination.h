#ifndef VEKPAGE_CLI_DESTINATION_H_
#define VEKPAGE_CLI_DESTINATION_H_

#include <memory>
#include <string>

#include "device/printer_device.h"
#include "device/printers.h"

namespace vekpage {

// Where a print run goes.
struct PrintDestination {
  // kPdfStream: the PDF goes to standard output (-o -).
  enum class Kind { kPdfFile, kPdfStream, kCupsQueue };
  Kind kind = Kind::kCupsQueue;
  // The PDF file's path, "standard output", or the queue ("" = default).
  std::string name;
  Paper paper = Paper::kA4;  // for a PDF file or stream
  int jobs = 0;              // threads that make the pages; 0: one per core
};

// The real printer for `destination`: MakePdfFilePrinter, MakePdfStreamPrinter
// on STDOUT_FILENO, or MakeCupsPrinter. Raises what they raise.
std::unique_ptr<PrinterDevice> MakeDestinationPrinter(
    const PrintDestination& destination);

}  // namespace vekpage

#endif  // VEKPAGE_CLI_DESTINATION_H_
