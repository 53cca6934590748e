#include "app/dialogs.h"

#include <QAbstractPrintDialog>
#include <QComboBox>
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
#include <utility>

#include "app/file_dialog.h"
#include "app/listing_tab.h"
#include "lexer/languages.h"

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

QString SheetCountText(const SecondSideRequest& request) {
  if (request.sheets <= 0) return {};
  if (request.sheets == 1)
    return QStringLiteral("Put the printed sheet back into the printer.");
  return QStringLiteral("Put the %1 printed sheets back into the printer.")
      .arg(request.sheets);
}

std::unique_ptr<QMessageBox> MakeSecondSidePrompt(QWidget* parent,
                                                  const SecondSideRequest& request) {
  auto box =
      std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Confirm"),
                                    QStringLiteral("Insert page(s) for second side"),
                                    QMessageBox::Ok | QMessageBox::Cancel, parent);
  box->setInformativeText(SheetCountText(request));
  box->setDefaultButton(QMessageBox::Ok);
  // Esc and the title bar's close both answer with the escape button.
  box->setEscapeButton(QMessageBox::Cancel);
  return box;
}

std::string SetupRefusal(const PrinterChoice& choice,
                         const TwoSidedQuery& prints_two_sided) {
  if (choice.kind != PrinterChoice::Kind::kCupsQueue ||
      choice.listing.duplex != DuplexMode::kAuto || !prints_two_sided) {
    return {};
  }
  std::string reason;
  if (prints_two_sided(choice.name, &reason)) return {};
  if (reason.empty()) reason = "The printer cannot print two-sided";
  return reason;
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
  // Qt's own dialog keeps these on its "Copies" and "Options" tabs, behind
  // an "Options >>" button; the printer properties (paper) stay reachable
  // from the printer group.
  for (auto* tabs : dialog.findChildren<QTabWidget*>(QStringLiteral("tabs"))) {
    for (int i = tabs->count() - 1; i >= 0; --i) {
      QWidget* page = tabs->widget(i);
      const QString name = page->objectName();
      if (name == QLatin1String("copiesTab") || name == QLatin1String("optionsTab")) {
        tabs->removeTab(i);
        page->setEnabled(false);
        page->hide();
      }
    }
    QWidget* holder = tabs->parentWidget();
    if (holder == &dialog) holder = nullptr;
    const bool ours = tabs->count() > 0;
    tabs->setEnabled(ours);
    tabs->setVisible(ours);
    if (holder != nullptr) holder->setVisible(ours);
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
    result.files = dialog.Chosen();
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

// The choice that `printer`, as the dialog left it, and `tab` make.
PrinterChoice ChoiceOf(const QPrinter& printer, const ListingTab& tab) {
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
  choice.listing = tab.Options();
  choice.preview = tab.Preview();
  return choice;
}

// Qt's print dialog with the Listing tab, which refuses OK for a choice that
// cannot print and shows why on the tab.
class ListingPrintDialog : public QPrintDialog {
 public:
  ListingPrintDialog(QPrinter* printer, QWidget* parent, const LanguageList& languages,
                     TwoSidedQuery prints_two_sided)
      // Qt's dialog turns the printer to the queue it opens on as it is
      // built, so the PDF file is told before.
      : ListingPrintDialog(printer->outputFormat() == QPrinter::PdfFormat, printer,
                           parent, languages, std::move(prints_two_sided)) {}

  ListingPrintDialog(bool pdf, QPrinter* printer, QWidget* parent,
                     const LanguageList& languages, TwoSidedQuery prints_two_sided)
      : QPrintDialog(printer, parent),
        tab_(new ListingTab(languages)),
        pdf_at_start_(pdf),
        prints_two_sided_(std::move(prints_two_sided)) {
    setOptionTabs({tab_});
    StripPrintDialog(*this);
    // The Listing tab follows the destination as it is picked: Qt's last
    // entry of the list, after the queues, is "Print to File (PDF)".
    printers_ = findChild<QComboBox*>(QStringLiteral("printers"));
    if (printers_ != nullptr) {
      connect(printers_, &QComboBox::currentIndexChanged, this,
              [this] { FollowDestination(); });
      FollowDestination();
    }
  }

  void FollowDestination() {
    const int index = printers_->currentIndex();
    tab_->SetPdfDestination(index >= 0 && index == printers_->count() - 1);
  }

  void setVisible(bool visible) override {
    QPrintDialog::setVisible(visible);
    if (!visible || printers_ == nullptr) return;
    // Qt opens on a queue even for a printer that writes a PDF file when
    // there are queues; the file chosen before is what the dialog shows.
    if (pdf_at_start_) {
      pdf_at_start_ = false;
      printers_->setCurrentIndex(printers_->count() - 1);
    }
    // Qt settles the list's entry as the dialog opens, not always by a
    // signal that reaches us.
    FollowDestination();
  }

  ListingTab& Tab() { return *tab_; }

  void done(int result) override {
    // Qt has set the printer up from the dialog by the time OK gets here.
    if (result == QDialog::Accepted) {
      const std::string refusal =
          SetupRefusal(ChoiceOf(*printer(), *tab_), prints_two_sided_);
      tab_->ShowRefusal(QString::fromStdString(refusal));
      if (!refusal.empty()) {
        if (auto* tabs = findChild<QTabWidget*>(QStringLiteral("tabs"))) {
          tabs->setCurrentWidget(tab_);
        }
        return;
      }
    }
    QPrintDialog::done(result);
  }

 private:
  ListingTab* tab_;                // owned by the dialog
  QComboBox* printers_ = nullptr;  // Qt's list of destinations, if found
  bool pdf_at_start_ = false;      // the printer writes a PDF file
  TwoSidedQuery prints_two_sided_;
};

class QtPrinterSetupDialog : public PrinterSetupDialog {
 public:
  QtPrinterSetupDialog(std::function<LanguageList()> languages,
                       TwoSidedQuery prints_two_sided)
      : read_languages_(std::move(languages)),
        prints_two_sided_(std::move(prints_two_sided)) {}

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
    // The language list is read once, when it is first needed: the window
    // starts without it.
    if (read_languages_) {
      languages_ = read_languages_();
      read_languages_ = nullptr;
    }
    ListingPrintDialog dialog(&printer, parent, languages_, prints_two_sided_);
    dialog.Tab().SetOptions(current.listing);
    dialog.Tab().SetPreview(current.preview);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return ChoiceOf(printer, dialog.Tab());
  }

 private:
  std::function<LanguageList()> read_languages_;
  LanguageList languages_;
  TwoSidedQuery prints_two_sided_;
};

class QtMessageBoxes : public MessageBoxes {
 public:
  bool ConfirmSecondSide(QWidget* parent, const SecondSideRequest& request) override {
    const auto box = MakeSecondSidePrompt(parent, request);
    return box->exec() == QMessageBox::Ok;
  }
  void ShowError(QWidget* parent, const QString& text) override {
    MakeErrorBox(parent, text)->exec();
  }
};

}  // namespace

std::unique_ptr<QPrintDialog> MakeListingPrintDialog(QPrinter* printer, QWidget* parent,
                                                     const LanguageList& languages,
                                                     TwoSidedQuery prints_two_sided) {
  return std::make_unique<ListingPrintDialog>(printer, parent, languages,
                                              std::move(prints_two_sided));
}

std::unique_ptr<OpenFileDialog> MakeQtOpenFileDialog() {
  return std::make_unique<QtOpenFileDialog>();
}
std::unique_ptr<PrinterSetupDialog> MakeQtPrinterSetupDialog(
    LanguageList languages, TwoSidedQuery prints_two_sided) {
  return std::make_unique<QtPrinterSetupDialog>(
      [languages = std::move(languages)] { return languages; },
      std::move(prints_two_sided));
}

std::unique_ptr<PrinterSetupDialog> MakeQtPrinterSetupDialog() {
  return std::make_unique<QtPrinterSetupDialog>(
      &HighlightLanguages, [](const std::string& queue, std::string* reason) {
        return CupsQueuePrintsTwoSided(queue, reason);
      });
}

LanguageList HighlightLanguages() {
  LanguageList languages;
  try {
    for (const LanguageInfo& info : Languages()) {
      HighlightLanguage language{QString::fromStdString(info.human_name), {}};
      for (const std::string& name : info.names) {
        language.names.append(QString::fromStdString(name));
      }
      languages.push_back(std::move(language));
    }
  } catch (const ELexer&) {
    // Highlighting by file name still works without the list.
  }
  return languages;
}
std::unique_ptr<MessageBoxes> MakeQtMessageBoxes() {
  return std::make_unique<QtMessageBoxes>();
}

}  // namespace vekpage
