/*
 * Holds one printer for the whole process, made lazily: the first request runs the current
 * factory, and later requests return the same object until it is replaced. No lock guards the
 * slot, so its users must keep to one thread.
 */
#include "device/printer_slot.h"

#include <utility>

#include "device/printers.h"

namespace vekpage {

namespace {

std::unique_ptr<PrinterDevice>& Slot() {
  static std::unique_ptr<PrinterDevice> printer;
  return printer;
}

// The system's default print queue, looked up by its first use.
std::unique_ptr<PrinterDevice> DefaultPrintQueue() { return MakeCupsPrinter(""); }

PrinterFactory& Factory() {
  static PrinterFactory factory = &DefaultPrintQueue;
  return factory;
}

}  // namespace

PrinterDevice& Printer() {
  auto& slot = Slot();
  if (!slot) {
    if (Factory() == nullptr) throw EPrinter(kNoDefaultPrinter);
    slot = Factory()();
  }
  return *slot;
}

void ReplacePrinter(std::unique_ptr<PrinterDevice> printer) {
  auto& slot = Slot();
  if (slot && slot->Printing()) throw EPrinter(kPrintingInProgress);
  // Destroys the former printer, so references to it obtained from Printer() dangle afterwards.
  slot = std::move(printer);
}

// Matters only while the slot is empty; a printer already made stays.
void SetPrinterFactory(PrinterFactory factory) { Factory() = factory; }

}  // namespace vekpage
