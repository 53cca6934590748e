#include "device/printer_device.h"

#include <utility>

#include "device/printers.h"
#include "text/utf8.h"

namespace vekpage {

const char* SidesName(Sides sides) {
  switch (sides) {
    case Sides::kTwoSidedLongEdge:
      return "two-sided-long-edge";
    case Sides::kTwoSidedShortEdge:
      return "two-sided-short-edge";
    case Sides::kOneSided:
      break;
  }
  return "one-sided";
}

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

std::string CutDocumentTitle(const std::string& title) {
  constexpr std::size_t kMaxTitle = 31;
  if (title.size() <= kMaxTitle) return title;
  return title.substr(0, BackToCharStart(title, kMaxTitle));
}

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
  slot = std::move(printer);
}

void SetPrinterFactory(PrinterFactory factory) { Factory() = factory; }

}  // namespace vekpage
