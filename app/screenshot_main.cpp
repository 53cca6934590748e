// vekpage_screenshot DIR [FOLDER [FILE...]]: shows the real main window, the
// open-file dialog (on FOLDER, default the current one), the printer-setup
// dialog, its Listing tab with a PDF file chosen, the second-side prompt, the
// progress dialog of a long run, the line that names a PDF file written, and
// the preview of FILE... (default: FOLDER's files) one after another, and
// saves each as a PNG in DIR (window.png, open_dialog.png, print_dialog.png,
// listing_pdf.png, second_side_prompt.png, progress.png, written.png,
// preview.png, and the program's icon as icon.png).
// A developer tool for the README pictures; run it under a display, such as
// xvfb-run. Exit code 0 when every picture was saved.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QMessageBox>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <cstdio>
#include <fstream>

#include "app/app_icon.h"
#include "app/dialogs.h"
#include "app/file_dialog.h"
#include "app/listing_tab.h"
#include "app/main_window.h"
#include "app/preview_dialog.h"
#include "app/print_progress.h"
#include "device/printers.h"
#include "print/print_run.h"

namespace {

// Lets the widget paint (and the file dialog list its folder).
void Settle() {
  QEventLoop loop;
  QTimer::singleShot(700, &loop, &QEventLoop::quit);
  loop.exec();
}

bool Save(QWidget& widget, const QDir& dir, const char* name) {
  widget.show();
  widget.raise();
  widget.activateWindow();
  Settle();
  const QString path = dir.filePath(QString::fromLatin1(name));
  // Shown on the screen for real, not only painted into a pixmap.
  const bool exposed =
      widget.windowHandle() != nullptr && widget.windowHandle()->isExposed();
  const bool saved = exposed && widget.grab().save(path, "PNG");
  std::fprintf(stderr, "%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
  widget.hide();
  return saved;
}

// The PDF file that the pictures name (it is not written).
constexpr char kShownPdf[] = "/home/ann/Projects/Invoices/Invoices.pdf";

struct Quiet : vekpage::PrintObserver {
  bool ConfirmSecondSide(const vekpage::SecondSideRequest&) override { return true; }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication::setApplicationName(QString::fromLatin1(vekpage::kApplicationName));
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fputs("usage: vekpage_screenshot DIR [FOLDER]\n", stderr);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath();
  bool ok = true;

  QApplication::setWindowIcon(vekpage::VekPageIcon());
  ok = vekpage::VekPageIcon()
           .pixmap(QSize(128, 128))
           .save(dir.filePath("icon.png"), "PNG") &&
       ok;

  vekpage::TfrmLumoPage window;
  ok = Save(window, dir, "window.png") && ok;
  window.show();

  vekpage::ListingFileDialog open(&window);
  open.setNameFilters(vekpage::OpenFileFilters());
  open.selectNameFilter(vekpage::OpenFileFilters().value(vekpage::kInitialFilterIndex));
  open.setDirectory(folder);
  open.resize(640, 400);
  ok = Save(open, dir, "open_dialog.png") && ok;

  QPrinter printer(QPrinter::HighResolution);
  const auto setup = vekpage::MakeListingPrintDialog(&printer, &window,
                                                     vekpage::HighlightLanguages(), {});
  if (auto* tab = setup->findChild<vekpage::ListingTab*>()) {
    tab->lineNumbers()->setChecked(true);
    tab->highlighting()->setCurrentIndex(vekpage::kHighlightByNameIndex);
  }
  ok = Save(*setup, dir, "print_dialog.png") && ok;

  {
    // The Listing tab as it shows for a PDF file, the preview chosen.
    QPrinter pdf_printer(QPrinter::HighResolution);
    pdf_printer.setOutputFormat(QPrinter::PdfFormat);
    pdf_printer.setOutputFileName(QString::fromLatin1(kShownPdf));
    const auto pdf_setup = vekpage::MakeListingPrintDialog(
        &pdf_printer, &window, vekpage::HighlightLanguages(), {});
    if (auto* tab = pdf_setup->findChild<vekpage::ListingTab*>()) {
      vekpage::RunOptions listing;
      listing.highlight = vekpage::HighlightMode::kLanguage;
      listing.language = "pascal";
      tab->SetOptions(listing);
      tab->SetPreview(true);
      if (auto* tabs = pdf_setup->findChild<QTabWidget*>(QStringLiteral("tabs"))) {
        tabs->setCurrentWidget(tab);
      }
    }
    ok = Save(*pdf_setup, dir, "listing_pdf.png") && ok;
  }

  const auto prompt =
      vekpage::MakeSecondSidePrompt(&window, vekpage::SecondSideRequest{3, 6});
  ok = Save(*prompt, dir, "second_side_prompt.png") && ok;

  QTemporaryDir scratch;
  {
    // A long run, some seconds in: three files of unequal length, the
    // second being printed.
    vekpage::FileList long_run;
    for (int lines : {6000, 42000, 12000}) {
      const QString path = scratch.filePath(QStringLiteral("part%1.pas").arg(lines));
      std::ofstream out(path.toStdString());
      for (int i = 0; i < lines; ++i) out << "  Total := Total + Item[" << i << "];\n";
      long_run.push_back(path.toStdString());
    }
    const auto boxes = vekpage::MakeQtMessageBoxes();
    vekpage::WindowPrintObserver run(
        &window, *boxes, [] { return false; }, QStringLiteral("Office-Laser"), &long_run);
    vekpage::ListingGeometry geometry;
    geometry.column_count = 2;
    geometry.lines_per_page = 92;
    run.GeometryReady(geometry);
    for (int page = 0; page <= 2 * 17; ++page) {
      run.Progress(vekpage::PrintProgress{0, 3, long_run[0], true, page});
    }
    run.FilePrinted(long_run[0], true, 34);
    for (int page = 0; page <= 120; ++page) {
      run.Progress(vekpage::PrintProgress{1, 3, long_run[1], true, page});
    }
    Settle();
    QEventLoop loop;
    QTimer::singleShot(3200, &loop, &QEventLoop::quit);
    loop.exec();
    run.Progress(vekpage::PrintProgress{1, 3, long_run[1], true, 121});
    ok = Save(run.Dialog(), dir, "progress.png") && ok;
  }
  {
    const auto boxes = vekpage::MakeQtMessageBoxes();
    const QString written = QString::fromLatin1(kShownPdf);
    vekpage::WindowPrintObserver run(
        &window, *boxes, [] { return false; }, written);
    run.ShowWritten(written, {}, 60000);
    QProgressDialog* box = nullptr;
    for (auto* found : window.findChildren<QProgressDialog*>()) {
      if (found->isVisible()) box = found;
    }
    ok = box != nullptr && Save(*box, dir, "written.png") && ok;
    if (box != nullptr) box->close();
  }
  {
    // The preview of a run in reading order, as Print shows it first.
    vekpage::FileList files;
    for (int i = 3; i < argc; ++i) files.push_back(argv[i]);
    if (files.empty()) {
      for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name)) {
        files.push_back(QDir(folder).filePath(name).toStdString());
      }
    }
    const std::string pdf = scratch.filePath(QStringLiteral("preview.pdf")).toStdString();
    vekpage::RunOptions options;
    options.layout = 2;
    options.duplex = vekpage::DuplexMode::kAuto;
    options.highlight = vekpage::HighlightMode::kAuto;
    Quiet quiet;
    vekpage::FileList listed = files;
    try {
      const auto device = vekpage::MakePdfFilePrinter(pdf, vekpage::Paper::kA4);
      vekpage::PrintListings(listed, options, *device, quiet);
      vekpage::PreviewDialog preview(
          vekpage::PreviewRequest{QString::fromStdString(pdf),
                                  vekpage::PreviewName(files), false},
          &window);
      // The page's top at a size to read.
      preview.fitWidth()->click();
      ok = Save(preview, dir, "preview.png") && ok;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "FAILED preview: %s\n", e.what());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
