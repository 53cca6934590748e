#ifndef VEKPAGE_APP_DIALOGS_H_
#define VEKPAGE_APP_DIALOGS_H_

// The modal dialogs of the main window, each behind an interface so that
// tests can put a fake in its place. The Qt implementations block in their
// own event loop until the user closes them.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "device/printer_device.h"
#include "device/printers.h"

class QMessageBox;
class QPrintDialog;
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

// A destination confirmed in the printer-setup dialog.
struct PrinterChoice {
  enum class Kind { kCupsQueue, kPdfFile };
  Kind kind = Kind::kCupsQueue;
  std::string name;          // the queue ("" for the default destination) or the PDF path
  Paper paper = Paper::kA4;  // paper of a PDF file
  Orientation orientation = Orientation::kPortrait;
  std::string media;  // paper size of a queue, by its PPD name ("A4"); "": its default

  bool operator==(const PrinterChoice&) const = default;
};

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
  // The second-side prompt; true for OK, false for Cancel, Esc or closing.
  virtual bool ConfirmSecondSide(QWidget* parent) = 0;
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
// second side", OK (the default) and Cancel (Esc and closing the box).
std::unique_ptr<QMessageBox> MakeSecondSidePrompt(QWidget* parent);

// The file types of the open-file dialog, in order; the second is selected
// the first time.
QStringList OpenFileFilters();
inline constexpr int kInitialFilterIndex = 1;  // 0-based: "My Delphi"

// Takes out of a Qt print dialog what cannot work with hand-made two-sided
// printing (page ranges, page sets, copies, collation) and what never reaches
// the device (colour and duplex options).
void StripPrintDialog(QPrintDialog& dialog);

// The Qt implementations.
std::unique_ptr<OpenFileDialog> MakeQtOpenFileDialog();
std::unique_ptr<PrinterSetupDialog> MakeQtPrinterSetupDialog();
std::unique_ptr<MessageBoxes> MakeQtMessageBoxes();

}  // namespace vekpage

#endif  // VEKPAGE_APP_DIALOGS_H_
