#include <cstring>
#include <string>

#include "device/pdf_destination.h"
#include "device/pdf_paper.h"
#include "device/pdf_printer.h"
#include "device/printers.h"
#include "os/file_io.h"

namespace vekpage {
namespace {

// The PDF goes out as the renderer writes it: a pipe cannot take back what it has
// been given, so a failed or discarded document leaves its reader a cut PDF
// (and the run's exit code says so).
class PdfStreamDestination : public PdfDestination {
 public:
  PdfStreamDestination(int fd, std::string name, Paper paper, int dpi)
      : fd_(fd), name_(std::move(name)), paper_(paper), dpi_(dpi) {}

  PaperLayout Layout() override { return PdfPaperLayout(paper_, dpi_); }

  void Open(const std::string& /*title*/, const std::string& /*name*/,
            Sides /*sides*/) override {}

  void Write(const unsigned char* data, std::size_t size) override {
    if (const int err = WriteAll(fd_, data, size)) {
      throw EPrinter("Cannot write to " + name_ + ": " + std::strerror(err));
    }
  }

  bool SendsOnFlush() const override { return false; }
  void Send(int /*pages*/, bool /*last*/) override {}
  void Discard() noexcept override {}
  bool EndsOnDestroy() const override { return false; }

 private:
  int fd_;
  std::string name_;
  Paper paper_;
  int dpi_;
};

}  // namespace

std::unique_ptr<PrinterDevice> MakePdfStreamPrinter(int fd, const std::string& name,
                                                    Paper paper, int dpi, int jobs) {
  if (dpi <= 0) throw EPrinter(kPrinterNotValid);
  return std::make_unique<PdfPrinter>(
      std::make_unique<PdfStreamDestination>(fd, name, paper, dpi), jobs);
}

}  // namespace vekpage
