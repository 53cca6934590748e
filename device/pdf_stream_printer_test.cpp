/*
 * Prints through MakePdfStreamPrinter to real descriptors, a file and /dev/full, and checks the
 * resulting PDF, the error text and the resolution check. The tests open and close the descriptors
 * themselves, since the printer only writes to them.
 */
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "device/printers.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "test_support/expect_throw.h"
#include "test_support/files.h"
#include "test_support/pdf_tools.h"
#include "test_support/temp_dir.h"

namespace vekpage {
namespace {

using vekpage::test_support::PdfInfoField;
using vekpage::test_support::PdfPages;
using vekpage::test_support::PdfText;
using vekpage::test_support::TempDir;

// The flush comes while the first page is open, and this destination does not send on flushes
// anyway, so both pages belong to one PDF.
void DrawTwoPages(PrinterDevice& printer) {
  printer.SetFontSize(7);
  printer.SetTitle("piped");
  printer.BeginDoc();
  printer.TextOut(0, 0, "first page");
  printer.FlushPages();
  printer.NewPage();
  printer.TextOut(0, 0, "second page");
  printer.EndDoc();
}

TEST(PdfStreamPrinterTest, WritesTheWholeDocumentToTheDescriptor) {
  TempDir dir;
  const std::string pdf = dir.File("out.pdf");
  const int fd = ::open(pdf.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  auto printer = MakePdfStreamPrinter(fd, "standard output", Paper::kLetter);
  DrawTwoPages(*printer);
  // The descriptor is the caller's: still open.
  EXPECT_EQ(::write(fd, "", 0), 0);
  ::close(fd);
  EXPECT_EQ(PdfPages(pdf), 2);
  EXPECT_EQ(PdfInfoField(pdf, "Page size"), "612 x 792 pts (letter)");
  EXPECT_EQ(PdfText(pdf, 1), "first page\n\f");
  EXPECT_EQ(PdfText(pdf, 2), "second page\n\f");
}

// On Linux /dev/full opens normally but fails writes with ENOSPC, which gives the system's part of
// the message.
TEST(PdfStreamPrinterTest, AWriteFailureNamesTheStream) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  auto printer = MakePdfStreamPrinter(fd, "standard output", Paper::kA4);
  EXPECT_THROW_MSG(DrawTwoPages(*printer), EPrinter,
                   "Cannot write to standard output: No space left on device");
  // The PDF leaves in large writes: the first one may be EndDoc's, which
  // closes the document when it fails.
  if (printer->Printing()) printer->Abort();
  EXPECT_FALSE(printer->Printing());
  ::close(fd);
}

// The resolution is checked before a printer is made, so nothing is written to descriptor 1.
TEST(PdfStreamPrinterTest, NoResolutionIsNoPrinter) {
  EXPECT_THROW_MSG(MakePdfStreamPrinter(1, "standard output", Paper::kA4, 0), EPrinter,
                   kPrinterNotValid);
}

}  // namespace
}  // namespace vekpage
