// The preview of a real run's PDF document.

#include "app/preview_dialog.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPdfView>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <fstream>
#include <stdexcept>

#include "app/test_fakes.h"
#include "device/printers.h"
#include "print/print_run.h"

using namespace vekpage;

namespace {

// Answers the second-side prompt with yes, so a run never waits for a person.
struct Quiet : PrintObserver {
  bool ConfirmSecondSide(const SecondSideRequest&) override { return true; }
};

// Writes the listing of three files, the second of 300 lines, to `pdf`.
void WriteThreeFileRun(const QTemporaryDir& dir, const std::string& pdf,
                       DuplexMode duplex) {
  // The files are named f1.c, f2.c and f3.c in `dir`, and each line carries its file and line
  // number. `dir` must outlive the call, since the run reads the files from there.
  FileList files;
  int count = 0;
  for (int lines : {3, 300, 5}) {
    const std::string path =
        dir.filePath(QStringLiteral("f%1.c").arg(++count)).toStdString();
    // The stream is made anew in each round and closes at the round's end, so the text is on disk
    // before PrintListings reads it.
    std::ofstream out(path);
    for (int i = 0; i < lines; ++i) out << "int f" << count << "_line_" << i << ";\n";
    files.push_back(path);
  }
  RunOptions options;
  options.duplex = duplex;
  options.layout = 1;
  Quiet quiet;
  const auto printer = MakePdfFilePrinter(pdf, Paper::kA4);
  PrintListings(files, options, *printer, quiet);
}

// Whether `image` holds dark pixels (text) as well as light ones (paper).
bool ShowsText(const QImage& image) {
  int dark = 0;
  int light = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const int grey = qGray(image.pixel(x, y));
      // Greys from 128 to 240 count for neither side, so blurred letter edges do not sway the
      // result.
      if (grey < 128) ++dark;
      if (grey > 240) ++light;
    }
  }
  // The bounds ask for an area, not for stray pixels: even a blank white square of 100 by 100 has
  // just 10000 light ones and fails on both counts.
  return dark > 100 && light > 10000;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data supplies the rows for
// the test of the same name, which then runs once for each row.
class PreviewDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void NamesAndCounts() {
    QCOMPARE(PreviewName({"/src/main.c"}), QStringLiteral("main.c"));
    QCOMPARE(PreviewName({"/src/a.c", "/b.c", "/c.c"}), QStringLiteral("a.c and 2 more"));
    QCOMPARE(PreviewName({}), QString());
    QCOMPARE(PreviewTitle("main.c", 12), QStringLiteral("Preview: main.c, 12 pages"));
    QCOMPARE(PreviewTitle("main.c", 1), QStringLiteral("Preview: main.c, 1 page"));
    QCOMPARE(PageAndSheetCount(12, false), QStringLiteral("12 pages, 6 sheets"));
    // The odd count checks the rounding up: the fifth page needs a third sheet.
    QCOMPARE(PageAndSheetCount(5, false), QStringLiteral("5 pages, 3 sheets"));
    QCOMPARE(PageAndSheetCount(5, true), QStringLiteral("5 pages, 5 sheets"));
    QCOMPARE(PageAndSheetCount(1, true), QStringLiteral("1 page, 1 sheet"));
  }

  void ShowsPageOneOfAThreeFileRunWithItsCounts_data() {
    QTest::addColumn<bool>("one_sided");
    QTest::newRow("two-sided") << false;
    QTest::newRow("one-sided") << true;
  }
  void ShowsPageOneOfAThreeFileRunWithItsCounts() {
    QFETCH(bool, one_sided);
    QTemporaryDir dir;
    // A failed check returns from the test function, so nothing below runs without a usable
    // folder.
    QVERIFY(dir.isValid());
    const std::string pdf = dir.filePath("run.pdf").toStdString();
    // The run's duplex mode and the request's one_sided must agree, or the sheets counted by the
    // dialog would not be those of the document.
    WriteThreeFileRun(dir, pdf, one_sided ? DuplexMode::kOff : DuplexMode::kAuto);
    PreviewRequest request{QString::fromStdString(pdf), "f1.c and 2 more", one_sided};
    PreviewDialog dialog(request);
    // The least count below takes the 300 lines as three pages or more. One-sided that is 1 + 3 +
    // 1 = 5; two-sided, an empty back follows the first file and the second file's third page, so
    // 2 + 4 + 1 = 7.
    const int pages = dialog.PageCount();
    // 1 + 300 lines over a few pages + 1, with empty backs between files
    // when both sides print.
    QVERIFY(pages >= (one_sided ? 5 : 7));
    QCOMPARE(dialog.windowTitle(),
             QStringLiteral("Preview: f1.c and 2 more, %1 pages").arg(pages));
    // The expected text is worked out from the actual page count, so the test does not depend on
    // how many lines fit a page.
    QCOMPARE(dialog.counts()->text(), PageAndSheetCount(pages, one_sided));
    QCOMPARE(dialog.pageBox()->value(), 1);
    QCOMPARE(dialog.pageBox()->maximum(), pages);
    QCOMPARE(dialog.CurrentPage(), 1);
    QCOMPARE(dialog.view()->pageMode(), QPdfView::PageMode::SinglePage);
    QCOMPARE(dialog.view()->zoomMode(), QPdfView::ZoomMode::FitInView);
    QVERIFY(dialog.printButton()->isDefault());
    // show() returns at once where exec() would block, so the test can go on to drive the dialog.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The page is drawn (rendering runs apart from the event loop). Under
    // the sanitizers, with the whole suite running beside it, a render has
    // taken over 10 s; the wait ends as soon as the page shows.
    QTRY_VERIFY_WITH_TIMEOUT(ShowsText(dialog.view()->viewport()->grab().toImage()),
                             60000);

    // From page to page: the box, the keys, the arrows.
    dialog.pageBox()->setValue(3);
    // The box's signal is handled directly within setValue, so the page has changed by now without
    // a wait.
    QCOMPARE(dialog.CurrentPage(), 3);
    // The key is sent to the dialog itself, so keyPressEvent gets it whichever child has the
    // focus.
    QTest::keyClick(&dialog, Qt::Key_PageDown);
    QCOMPARE(dialog.CurrentPage(), 4);
    QCOMPARE(dialog.pageBox()->value(), 4);
    QTest::keyClick(&dialog, Qt::Key_PageUp);
    QTest::keyClick(&dialog, Qt::Key_PageUp);
    QCOMPARE(dialog.CurrentPage(), 2);
    // Both ends are clamped: past the last page stays on the last, and 0 becomes page 1.
    dialog.ShowPage(pages + 5);
    QCOMPARE(dialog.CurrentPage(), pages);
    dialog.ShowPage(0);
    QCOMPARE(dialog.CurrentPage(), 1);

    // click() checks the button as a user would, so the toggled handler and the exclusive group
    // are tested along with the zoom mode.
    dialog.fitWidth()->click();
    QCOMPARE(dialog.view()->zoomMode(), QPdfView::ZoomMode::FitToWidth);
    dialog.fitPage()->click();
    QCOMPARE(dialog.view()->zoomMode(), QPdfView::ZoomMode::FitInView);
  }

  void PrintAcceptsAndCancelRejects_data() {
    QTest::addColumn<bool>("print");
    QTest::newRow("print") << true;
    QTest::newRow("cancel") << false;
  }
  void PrintAcceptsAndCancelRejects() {
    QFETCH(bool, print);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string pdf = dir.filePath("run.pdf").toStdString();
    WriteThreeFileRun(dir, pdf, DuplexMode::kAuto);
    PreviewDialog dialog(PreviewRequest{QString::fromStdString(pdf), "x", false});
    // The click has to be queued before exec(), which blocks until the dialog closes. The timer
    // fires in the event loop that exec() runs.
    QTimer::singleShot(0, &dialog, [&] {
      (print ? dialog.printButton() : dialog.cancelButton())->click();
    });
    // The enumerators are turned into int to match the type exec() returns, as QCOMPARE wants both
    // sides alike.
    QCOMPARE(dialog.exec(), print ? int{QDialog::Accepted} : int{QDialog::Rejected});
  }

  void UnreadableDocumentRaises() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("not.pdf");
    // The temporary stream closes at the end of this statement, so the whole text is in the file
    // when the dialog loads it.
    std::ofstream(path.toStdString()) << "no PDF here\n";
    QCOMPARE_THROW_MSG(PreviewDialog dialog(PreviewRequest{path, "x", false}),
                       std::runtime_error,
                       "Cannot show the preview of " + path + ": Not a PDF document");
  }
};

// Makes a main() that creates the application object and runs the slots. The .moc file is included
// after it because a class with Q_OBJECT is defined in a .cpp file here.
QTEST_MAIN(PreviewDialogTest)
#include "preview_dialog_test.moc"
