#ifndef VEKPAGE_DEVICE_PRINTER_SLOT_H_
#define VEKPAGE_DEVICE_PRINTER_SLOT_H_

// The process-wide printer that the window prints on.

#include <memory>

#include "device/printer_device.h"

namespace vekpage {

// The one process-wide printer. Made on first use by the factory set with
// SetPrinterFactory (by default the system's default print queue). Never null.
PrinterDevice& Printer();

// Replaces the process-wide printer, as confirming the setup dialog does.
// Raises EPrinter(kPrintingInProgress), leaving the current one in place, while
// the current printer has a document open.
void ReplacePrinter(std::unique_ptr<PrinterDevice> printer);

// What Printer() makes on first use when no printer has been set.
using PrinterFactory = std::unique_ptr<PrinterDevice> (*)();
void SetPrinterFactory(PrinterFactory factory);

}  // namespace vekpage

#endif  // VEKPAGE_DEVICE_PRINTER_SLOT_H_
