#ifndef VEKPAGE_APP_DIALOGS_H_
#define VEKPAGE_APP_DIALOGS_H_

// The modal dialogs of the main window, each behind an interface so that
// tests can put a fake in its place. The Qt implementations block in their
// own event loop until the user closes them.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/listing_tab.h"
#include "device/printer_device.h"
#include "device/printers.h"
#include "print/print_run.h"
#include "print/run_options.h"

class QMessageBox;
class QPrintDialog;
class QPrinter;
class QWidget;

namespace vekpage {

// The application's name: the caption of the error box.
inline constexpr char kApplicationName[] = "VekPage";

// What the open-file dialog is asked to show.
struct OpenFileRequest {
  QStringList name_filters;  // "Name (*.a *.b)", in the order offered
  QString selected_filter;   // one of name_filters
  QString file_name;         // proposed in the file-name box; empty for none
};

// What the user confirmed in the open-file dialog.
struct OpenFileResult {
  QStringList files;        // full paths, in the dialog's order; never empty
  QString selected_filter;  // the file type chosen last
};

class OpenFileDialog {
 public:
  virtual ~OpenFileDialog() = default;
  // Runs the dialog modally over `parent`. nullopt after Cancel.
  virtual std::optional<OpenFileResult> Run(QWidget* parent,
                                            const OpenFileRequest& request) = 0;
};

// What the printer-setup dialog confirms: a destination and the choices of
// its Listing tab.
struct PrinterChoice {
  enum class Kind { kCupsQueue, kPdfFile };
  Kind kind = Kind::kCupsQueue;
  std::string name;          // the queue ("" for the default destination) or the PDF path
  Paper paper = Paper::kA4;  // paper of a PDF file
  Orientation orientation = Orientation::kPortrait;
  std::string media;  // paper size of a queue, by its PPD name ("A4"); "": its default
  // The Listing tab: duplex, tab_size, line_numbers, mark_cut, highlight and
  // language; the other fields are not the dialog's and keep their defaults.
  RunOptions listing;
  // Print shows the document in a preview first and prints on its Print.
  bool preview = false;

  bool operator==(const PrinterChoice&) const = default;
};

// Whether `choice` can be confirmed: a reason to show when it cannot, else
// empty. "By the printer" on a queue that does not print two-sided is
// refused with `prints_two_sided`'s reason; a PDF file takes every choice.
using TwoSidedQuery = std::function<bool(const std::string& queue, std::string* reason)>;
std::string SetupRefusal(const PrinterChoice& choice,
                         const TwoSidedQuery& prints_two_sided);

class PrinterSetupDialog {
 public:
  virtual ~PrinterSetupDialog() = default;
  // Runs the dialog modally over `parent`, showing `current`. nullopt after
  // Cancel.
  virtual std::optional<PrinterChoice> Run(QWidget* parent,
                                           const PrinterChoice& current) = 0;
};

// The message boxes of the window and the print run.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // The second-side prompt for the first side as printed; true for OK,
  // false for Cancel, Esc or closing.
  virtual bool ConfirmSecondSide(QWidget* parent, const SecondSideRequest& request) = 0;
  // The error box showing `text` as it stands (see ErrorBoxText).
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
};

// The error box's text for an exception message: the message, with a "."
// added when it is not empty and its last character's code is greater than
// that of "." (so "x" gets one, "x.", "x!" and "x)" do not). The message is
// UTF-8; invalid bytes come out as replacement characters.
QString ErrorBoxText(const std::string& message);

// The boxes themselves, built but not shown; the caller owns them.
// The error box: caption kApplicationName, critical icon,
// `text`, one OK button.
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& text);
// The second-side prompt: caption "Confirm", question icon, "Insert page(s) for
// second side", SheetCountText(request) as its informative text, OK (the
// default) and Cancel (Esc and closing the box).
std::unique_ptr<QMessageBox> MakeSecondSidePrompt(QWidget* parent,
                                                  const SecondSideRequest& request);
// "Put the 3 printed sheets back into the printer." ("the printed sheet" for
// one); empty when no sheet was printed.
QString SheetCountText(const SecondSideRequest& request);

// The file types of the open-file dialog, in order; the second is selected
// the first time.
QStringList OpenFileFilters();
inline constexpr int kInitialFilterIndex = 1;  // 0-based: "My Delphi"

// Takes out of a Qt print dialog what cannot work with hand-made two-sided
// printing (page ranges, page sets, copies, collation) and what never reaches
// the device (colour and Qt's duplex options): every options tab but those
// added with setOptionTabs, which stay in view.
void StripPrintDialog(QPrintDialog& dialog);

// Qt's print dialog as Setup shows it over `parent` for `printer`: stripped
// (StripPrintDialog), with a ListingTab (app/listing_tab.h) offering
// `languages`, and an OK that is refused, with the reason shown on the tab,
// while SetupRefusal finds one (`prints_two_sided` may be empty: no queue is
// asked).
std::unique_ptr<QPrintDialog> MakeListingPrintDialog(QPrinter* printer, QWidget* parent,
                                                     const LanguageList& languages,
                                                     TwoSidedQuery prints_two_sided);

// The Qt implementations.
std::unique_ptr<OpenFileDialog> MakeQtOpenFileDialog();
// The setup dialog offers `languages` for highlighting and asks
// `prints_two_sided` at OK when "By the printer" is chosen for a queue.
std::unique_ptr<PrinterSetupDialog> MakeQtPrinterSetupDialog(
    LanguageList languages, TwoSidedQuery prints_two_sided);
// The same with the highlighter's languages (HighlightLanguages), read when
// the dialog first opens, and the queues' own answer
// (CupsQueuePrintsTwoSided).
std::unique_ptr<PrinterSetupDialog> MakeQtPrinterSetupDialog();

// The languages that highlighting offers (Languages()), one entry each by
// its name for people, sorted by it; empty when the highlighter's list
// cannot be read.
LanguageList HighlightLanguages();
std::unique_ptr<MessageBoxes> MakeQtMessageBoxes();

}  // namespace vekpage

#endif  // VEKPAGE_APP_DIALOGS_H_
