#ifndef VEKPAGE_DEVICE_PRINTERS_H_
#define VEKPAGE_DEVICE_PRINTERS_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/printer_device.h"

namespace vekpage {

enum class Paper { kA4, kLetter };

// "a4" or "letter" in any letter case; nullopt for anything else.
std::optional<Paper> ParsePaper(std::string_view name);
// The system's default paper: the first word of /etc/papersize (libpaper's
// setting) when it names A4 or Letter, else A4.
Paper DefaultPaper();
// The same read from `papersize_file` (lines starting with # are comments);
// A4 when the file is missing, empty or names another paper.
Paper DefaultPaperFrom(const std::string& papersize_file);

// A printer whose document becomes the PDF file `path`: the paper's size, a
// printable area inset by 1/4 inch on every side, `dpi` device units per
// inch. The file is written under a temporary name in the same folder and
// renamed to `path` by EndDoc; Abort or a failure leaves no file behind and
// never touches an existing `path`; nor does destroying the printer with a
// document open. BeginDoc raises EPrinter("Cannot create file PATH: REASON")
// when the folder does not take a new file; write failures raise
// EPrinter("Cannot write file PATH: REASON"). FlushPages does nothing. A `dpi`
// of 0 or less raises EPrinter(kPrinterNotValid).
std::unique_ptr<PrinterDevice> MakePdfFilePrinter(const std::string& path, Paper paper,
                                                  int dpi = 600);

// A printer on the CUPS queue `queue`, or on the default destination when
// `queue` is empty. Page size, printable area and resolution are the queue's.
// Every FlushPages and EndDoc send the pages ended since the last send as one
// complete one-sided job. The destination is looked up by the first operation
// that needs it: none at all raises EPrinter(kNoDefaultPrinter); a named queue
// that is missing or unreachable raises EPrinter(kPrinterNotValid).
std::unique_ptr<PrinterDevice> MakeCupsPrinter(const std::string& queue);

// The names of the CUPS queues the user can print to, the default first.
// Empty when there is none or the server cannot be reached; never raises.
std::vector<std::string> CupsQueueNames();

}  // namespace vekpage

#endif  // VEKPAGE_DEVICE_PRINTERS_H_
