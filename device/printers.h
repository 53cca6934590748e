#ifndef VEKPAGE_DEVICE_PRINTERS_H_
#define VEKPAGE_DEVICE_PRINTERS_H_

#include <chrono>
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
// inch. The file is written without a name (or, where the file system has
// none, under a hidden temporary name that SIGINT, SIGTERM and SIGHUP remove)
// in the folder of the file it becomes, and EndDoc replaces that file with
// it in one rename; Abort or a failure leaves no file behind and never
// touches an existing `path`; nor does destroying the printer with a
// document open. A `path` that is a symbolic link stays one: the file it
// leads to is replaced. The new file has the permissions of the file it
// replaces (its owner and group too where the user may give them), else
// 0666 less the umask. BeginDoc raises EPrinter("Cannot create file PATH:
// REASON") when the folder does not take a new file, and EndDoc when the
// rename fails; a `path` naming a device, pipe or socket is refused with the
// reason "Not a regular file". Write failures raise
// EPrinter("Cannot write file PATH: REASON"). FlushPages does nothing. A `dpi`
// of 0 or less raises EPrinter(kPrinterNotValid). The pages are made on
// `jobs` threads (0: one per core).
std::unique_ptr<PrinterDevice> MakePdfFilePrinter(const std::string& path, Paper paper,
                                                  int dpi = 600, int jobs = 0);
// The same on the paper, printable area and resolution that `model` (a
// queue's printer, say) measures in portrait, which it is turned to: its
// pages are laid out as `model` would lay them out, for a preview of them.
// Raises what measuring `model` raises, and EPrinter(kPrinterNotValid) when
// `model` does not say its resolution.
std::unique_ptr<PrinterDevice> MakePdfFilePrinterLike(const std::string& path,
                                                      PrinterDevice& model, int jobs = 0);

// A printer whose document is written as PDF to the open file descriptor
// `fd` (standard output, a pipe) as the pages are made, a megabyte at a
// time and the rest at EndDoc; `name` names it in messages. Paper and printable area as
// for MakePdfFilePrinter. The descriptor stays open and belongs to the caller. Write
// failures raise EPrinter("Cannot write to NAME: REASON"); what was written stays
// written, also after Abort. A `dpi` of 0 or less raises EPrinter(kPrinterNotValid). The
// pages are made on `jobs` threads (0: one per core).
std::unique_ptr<PrinterDevice> MakePdfStreamPrinter(int fd, const std::string& name,
                                                    Paper paper, int dpi = 600,
                                                    int jobs = 0);

// A printer on the CUPS queue `queue` ("name" or "name/instance"), or on the
// default destination when `queue` is empty. Page size and printable area are
// the queue's default media with its margins (the user's lpoptions media
// first), the resolution its printer-resolution-default, else 600 dpi; in
// landscape the paper is turned a quarter left (its bottom margin is the
// page's left one), as CUPS turns landscape pages.
//
// The destination is looked up by the first operation that needs it
// (SetOrientation, a measurement, BeginDoc) and kept once found: none at all
// raises EPrinter(kNoDefaultPrinter); a named queue that is missing raises
// EPrinter(kPrinterNotValid). BeginDoc checks again that the queue still
// exists (kPrinterNotValid if not), and warns (SetWarningHandler) when the
// queue is paused: its jobs wait there until it is resumed.
//
// The print server is the one libcups names (cupsServer()). Every request
// waits at most PrintServerTimeout() for an answer. A server that cannot be
// reached raises EPrinter("Cannot reach the print server SERVER: REASON"),
// one that does not answer EPrinter("The print server SERVER does not
// answer"); SERVER is a socket's path, or a host with its port
// ("127.0.0.1:631", "[::1]:631").
//
// Pages are spooled in an unnamed file of TMPDIR (else /tmp) that vanishes on
// every path. Every FlushPages and EndDoc send the pages ended since the last
// send as one complete job, named after the description and its side
// (PrinterDevice::SetDescription: "vekpage: NAME (side 1 of 2)", cut to
// IPP's 255 bytes before the side) or, with none, by the cut title (or
// "VekPage"), with
// the sides set on the printer (SetSides; sides=one-sided unless changed) and
// copies=1; BeginDoc raises ETwoSidedUnsupported for a two-sided choice the
// queue's sides-supported lacks; a FlushPages with no page ended since sends
// nothing; Abort sends nothing more. A job that cannot be sent raises
// EPrinter("Cannot send PART to QUEUE: REASON"), PART being "the first side"
// (a FlushPages), "the second side" (the send after it) or "the document"
// (a document sent whole), REASON CUPS's own message or the server's fault;
// kPrinterNotValid when the queue has gone. Destroying the printer with a
// document open ends the document, so that its pages print.
// `media` names a paper size ("A4", "Letter", or a PWG name such as
// "iso_a4_210x297mm"): when the queue offers it, the pages are laid out for it
// with the queue's margins and every job asks for it; otherwise, and when it
// is empty, the queue's default media serves. The pages are made on `jobs`
// threads (0: one per core).
std::unique_ptr<PrinterDevice> MakeCupsPrinter(const std::string& queue,
                                               const std::string& media = "",
                                               int jobs = 0);

// Whether the CUPS queue `queue` ("name" or "name/instance"; empty for the
// default destination) prints both sides of its sheets itself: its
// sides-supported holds two-sided-long-edge and two-sided-short-edge. Never
// raises; when it cannot, `reason` (when given) gets why: the message of
// ETwoSidedUnsupported ("NAME cannot print two-sided"), or kNoDefaultPrinter
// or kPrinterNotValid when there is no such queue.
bool CupsQueuePrintsTwoSided(const std::string& queue, std::string* reason = nullptr);

// The names of the CUPS queues the user can print to, the default first.
// Empty when there is none or the server cannot be reached or does not
// answer; never raises.
std::vector<std::string> CupsQueueNames();

// How long a request to the print server waits for an answer before it
// fails: 15 seconds unless set. Process-wide; thread-safe.
std::chrono::milliseconds PrintServerTimeout();
void SetPrintServerTimeout(std::chrono::milliseconds timeout);

}  // namespace vekpage

#endif  // VEKPAGE_DEVICE_PRINTERS_H_
