#include "app/dialogs.h"

#include <QAbstractPrintDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <optional>

#include "app/file_dialog.h"

namespace vekpage {

QString ErrorBoxText(const std::string& message) {
  QString text = QString::fromStdString(message);
  // Compared as a character code, so every letter, digit and non-ASCII
  // character gets the full stop, and ".", "!", ")" and blanks do not.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    text += QLatin1Char('.');
  }
  return text;
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& text) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical,
                                           QString::fromLatin1(kApplicationName), text,
                                           QMessageBox::Ok, parent);
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  return box;
}

std::unique_ptr<QMessageBox> MakeSecondSidePrompt(QWidget* parent) {
  auto box =
      std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Confirm"),
                                    QStringLiteral("Insert page(s) for second side"),
                                    QMessageBox::Ok | QMessageBox::Cancel, parent);
  box->setDefaultButton(QMessageBox::Ok);
  // Esc and the title bar's close both answer with the escape button.
  box->setEscapeButton(QMessageBox::Cancel);
  return box;
}

QStringList OpenFileFilters() {
  return {
      QStringLiteral("All Files (*)"),
      QStringLiteral("My Delphi (*.pas *.dpr *.inc *.nvc)"),
      QStringLiteral("Clipper (*.prg)"),
      QStringLiteral("Delphi (*.pas *.dpr)"),
  };
}

void StripPrintDialog(QPrintDialog& dialog) {
  dialog.setOptions(QAbstractPrintDialog::PrintToFile |
                    QAbstractPrintDialog::PrintShowPageSize);
  // Qt's own dialog keeps these on an "Options" page; the printer properties
  // (paper) stay reachable from the printer group.
  for (auto* tabs : dialog.findChildren<QTabWidget*>(QStringLiteral("tabs"))) {
    tabs->setEnabled(false);
    tabs->hide();
    if (QWidget* holder = tabs->parentWidget(); holder && holder != &dialog) {
      holder->hide();
    }
  }
  for (auto* box : dialog.findChildren<QDialogButtonBox*>()) {
    for (QAbstractButton* button : box->buttons()) {
      // The "Options >>" button opens the pages taken out above.
      if (box->buttonRole(button) == QDialogButtonBox::ResetRole) button->hide();
      // The dialog only chooses the printer; printing starts with Print.
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) {
        button->setText(QStringLiteral("OK"));
      }
    }
  }
}

namespace {

class QtOpenFileDialog : public OpenFileDialog {
 public:
  std::optional<OpenFileResult> Run(QWidget* parent,
                                    const OpenFileRequest& request) override {
    ListingFileDialog dialog(parent);
    dialog.setNameFilters(request.name_filters);
    dialog.selectNameFilter(request.selected_filter);
    if (!request.file_name.isEmpty()) {
      const QFileInfo info(request.file_name);
      dialog.setDirectory(info.absolutePath());
      dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    OpenFileResult result;
    result.files = dialog.selectedFiles();
    result.selected_filter = dialog.selectedNameFilter();
    if (result.files.isEmpty()) return std::nullopt;
    return result;
  }
};

Paper PaperOf(const QPageSize& size) {
  return size.id() == QPageSize::Letter ? Paper::kLetter : Paper::kA4;
}

// The standard page size whose PPD name is `key`.
std::optional<QPageSize::PageSizeId> PageSizeOfKey(const std::string& key) {
  if (key.empty()) return std::nullopt;
  for (int i = 0; i <= QPageSize::LastPageSize; ++i) {
    const auto id = static_cast<QPageSize::PageSizeId>(i);
    if (QPageSize::key(id).toStdString() == key) return id;
  }
  return std::nullopt;
}

class QtPrinterSetupDialog : public PrinterSetupDialog {
 public:
  std::optional<PrinterChoice> Run(QWidget* parent,
                                   const PrinterChoice& current) override {
    QPrinter printer(QPrinter::HighResolution);
    if (current.kind == PrinterChoice::Kind::kPdfFile) {
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(current.name));
    } else if (!current.name.empty()) {
      printer.setPrinterName(QString::fromStdString(current.name));
    }
    if (current.kind == PrinterChoice::Kind::kPdfFile) {
      printer.setPageSize(
          QPageSize(current.paper == Paper::kLetter ? QPageSize::Letter : QPageSize::A4));
    } else if (const auto id = PageSizeOfKey(current.media)) {
      printer.setPageSize(QPageSize(*id));
    }
    printer.setPageOrientation(current.orientation == Orientation::kLandscape
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
    QPrintDialog dialog(&printer, parent);
    StripPrintDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;

    PrinterChoice choice;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
      choice.kind = PrinterChoice::Kind::kPdfFile;
      choice.name = QFileInfo(printer.outputFileName()).absoluteFilePath().toStdString();
    } else {
      choice.kind = PrinterChoice::Kind::kCupsQueue;
      choice.name = printer.printerName().toStdString();
    }
    choice.paper = PaperOf(printer.pageLayout().pageSize());
    if (choice.kind == PrinterChoice::Kind::kCupsQueue) {
      choice.media = printer.pageLayout().pageSize().key().toStdString();
    }
    choice.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape
                             ? Orientation::kLandscape
                             : Orientation::kPortrait;
    return choice;
  }
};

class QtMessageBoxes : public MessageBoxes {
 public:
  bool ConfirmSecondSide(QWidget* parent) override {
    const auto box = MakeSecondSidePrompt(parent);
    return box->exec() == QMessageBox::Ok;
  }
  void ShowError(QWidget* parent, const QString& text) override {
    MakeErrorBox(parent, text)->exec();
  }
};

}  // namespace

std::unique_ptr<OpenFileDialog> MakeQtOpenFileDialog() {
  return std::make_unique<QtOpenFileDialog>();
}
std::unique_ptr<PrinterSetupDialog> MakeQtPrinterSetupDialog() {
  return std::make_unique<QtPrinterSetupDialog>();
}
std::unique_ptr<MessageBoxes> MakeQtMessageBoxes() {
  return std::make_unique<QtMessageBoxes>();
}

}  // namespace vekpage
