// vekpage_screenshot DIR [FOLDER]: shows the real main window, the open-file
// dialog (on FOLDER, default the current one), the printer-setup dialog, the
// second-side prompt and the progress dialog one after another, and saves each as a PNG
// in DIR (window.png, open_dialog.png, print_dialog.png, second_side_prompt.png,
// progress.png, and the program's icon as icon.png).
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
#include <QTimer>
#include <QWindow>
#include <cstdio>

#include "app/app_icon.h"
#include "app/dialogs.h"
#include "app/file_dialog.h"
#include "app/listing_tab.h"
#include "app/main_window.h"
#include "app/print_progress.h"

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

  const auto prompt =
      vekpage::MakeSecondSidePrompt(&window, vekpage::SecondSideRequest{3, 6});
  ok = Save(*prompt, dir, "second_side_prompt.png") && ok;

  {
    const auto boxes = vekpage::MakeQtMessageBoxes();
    vekpage::WindowPrintObserver run(
        &window, *boxes, [] { return false; }, QStringLiteral("Office-Laser"));
    run.Progress(
        vekpage::PrintProgress{1, 3, (folder + "/Main.pas").toStdString(), true, 3});
    ok = Save(run.Dialog(), dir, "progress.png") && ok;
  }
  return ok ? 0 : 1;
}
