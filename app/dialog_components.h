#ifndef VEKPAGE_APP_DIALOG_COMPONENTS_H_
#define VEKPAGE_APP_DIALOG_COMPONENTS_H_

// The two dialog components of the main window: what each keeps between its
// runs, around the modal dialog that it runs (dialogs.h).

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/dialogs.h"
#include "device/printer_device.h"
#include "device/printer_slot.h"
#include "print/print_run.h"

class QWidget;

namespace vekpage {

// The open-file dialog of the Print button. Offers OpenFileFilters(); keeps,
// for the life of the object, the file type chosen last and the first path
// picked, and proposes them the next time.
class ListingOpenDialog {
 public:
  explicit ListingOpenDialog(std::unique_ptr<OpenFileDialog> dialog);

  // Empties Files() and runs the dialog. After OK, Files() holds the picked
  // full paths in the dialog's order, the file type and the first path are
  // remembered, and the result is true. After Cancel Files() stays empty,
  // nothing is remembered and the result is false. Never raises on Cancel.
  bool Execute(QWidget* parent);

  // Takes `files` (full paths, at least one) as if they had been picked in
  // the dialog: Files() holds them and the first is proposed the next time;
  // the file type stays.
  void Choose(const FileList& files);

  // The file list: the print run receives this object and appends to it.
  FileList& Files() { return files_; }
  const QStringList& Filters() const { return filters_; }
  int FilterIndex() const { return filter_index_; }  // 0-based
  const QString& FileName() const { return file_name_; }

 private:
  std::unique_ptr<OpenFileDialog> dialog_;
  QStringList filters_ = OpenFileFilters();
  int filter_index_ = kInitialFilterIndex;
  QString file_name_;
  FileList files_;
};

// Makes the printer for a confirmed destination.
using PrinterMaker = std::function<std::unique_ptr<PrinterDevice>(const PrinterChoice&)>;

// MakePdfFilePrinter(name, paper) for a PDF file, MakeCupsPrinter(name, media) for a
// queue. The device is not opened yet; its errors come with its first use.
std::unique_ptr<PrinterDevice> MakeChosenPrinter(const PrinterChoice& choice);

// The printer-setup dialog of the Setup button. Shows the destination
// confirmed last (at first the default queue) with the orientation of the
// current Printer().
class ListingPrinterSetup {
 public:
  ListingPrinterSetup(std::unique_ptr<PrinterSetupDialog> dialog,
                      PrinterMaker make_printer);

  // Runs the dialog. Cancel changes nothing and returns false. OK makes the
  // chosen printer, sets its orientation, makes it the process-wide
  // Printer(), and returns true; raises EPrinter(kPrintingInProgress),
  // leaving the printer as it was, while the current printer has a document
  // open, and passes on the new device's errors likewise.
  bool Execute(QWidget* parent);

  // Starts from `remembered` as if it had been confirmed, without opening
  // its printer: it becomes Current() and the process-wide Printer(), and
  // its errors come with its first use. Passes on the maker's errors,
  // changing nothing.
  void Restore(const PrinterChoice& remembered);

  const PrinterChoice& Current() const { return current_; }

 private:
  std::unique_ptr<PrinterSetupDialog> dialog_;
  PrinterMaker make_printer_;
  PrinterChoice current_;
};

}  // namespace vekpage

#endif  // VEKPAGE_APP_DIALOG_COMPONENTS_H_
