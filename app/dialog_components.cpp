/*
 * Keeps what the open-file and printer-setup dialogs remember between runs, and turns a confirmed
 * destination into the process-wide printer. Both Execute methods build a request from the stored
 * state, run the modal dialog and write the state back after OK. In the setup path the new device
 * is made and installed before the choice is stored, so an exception leaves the earlier choice in
 * place.
 */
#include "app/dialog_components.h"

#include <utility>

#include "device/printer_slot.h"
#include "device/printers.h"

namespace vekpage {

ListingOpenDialog::ListingOpenDialog(std::unique_ptr<OpenFileDialog> dialog)
    : dialog_(std::move(dialog)) {}

bool ListingOpenDialog::Execute(QWidget* parent) {
  files_.clear();
  OpenFileRequest request;
  request.name_filters = filters_;
  request.selected_filter = filters_.value(filter_index_);
  request.file_name = file_name_;
  const std::optional<OpenFileResult> result = dialog_->Run(parent, request);
  if (!result || result->files.isEmpty()) return false;
  for (const QString& file : result->files) files_.push_back(file.toStdString());
  // A filter text that is not in the list gives -1 and keeps the earlier index, so the next
  // request still proposes a valid entry.
  if (const qsizetype index = filters_.indexOf(result->selected_filter); index >= 0) {
    filter_index_ = static_cast<int>(index);
  }
  file_name_ = result->files.front();
  return true;
}

void ListingOpenDialog::Choose(const FileList& files) {
  files_ = files;
  // An empty list keeps the earlier proposal.
  if (!files_.empty()) file_name_ = QString::fromStdString(files_.front());
}

std::unique_ptr<PrinterDevice> MakeChosenPrinter(const PrinterChoice& choice) {
  if (choice.kind == PrinterChoice::Kind::kPdfFile) {
    return MakePdfFilePrinter(choice.name, choice.paper);
  }
  return MakeCupsPrinter(choice.name, choice.media);
}

ListingPrinterSetup::ListingPrinterSetup(std::unique_ptr<PrinterSetupDialog> dialog,
                                         PrinterMaker make_printer)
    : dialog_(std::move(dialog)), make_printer_(std::move(make_printer)) {
  current_.paper = DefaultPaper();
}

void ListingPrinterSetup::Restore(const PrinterChoice& remembered) {
  ReplacePrinter(make_printer_(remembered));
  current_ = remembered;
}

bool ListingPrinterSetup::Execute(QWidget* parent) {
  PrinterChoice shown = current_;
  // The dialog shows the orientation that the last print run left; a printer
  // that cannot be made yet is no reason to keep the dialog closed, since a
  // PDF file is always a destination.
  try {
    shown.orientation = Printer().GetOrientation();
  } catch (const EPrinter&) {
  }
  const std::optional<PrinterChoice> choice = dialog_->Run(parent, shown);
  if (!choice) return false;
  std::unique_ptr<PrinterDevice> printer = make_printer_(*choice);
  printer->SetOrientation(choice->orientation);
  // This step can throw, so current_ is assigned after it and keeps describing the installed
  // printer until the swap has succeeded.
  ReplacePrinter(std::move(printer));
  current_ = *choice;
  return true;
}

}  // namespace vekpage
