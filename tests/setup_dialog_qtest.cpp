// The printer-setup dialog on the suite's private CUPS server: "By the
// printer" is refused at OK for a queue that cannot print two-sided, with the
// queue's reason on the Listing tab, and taken for one that can.

#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPrintDialog>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/dialogs.h"
#include "app/listing_tab.h"
#include "app/test_fakes.h"
#include "tests/cups_test_support.h"

using namespace vekpage;
using namespace vekpage::test_support;

namespace {

// A file that cannot be opened gives an empty string rather than an error; for the PPD,
// initTestCase then stops at its check for the Duplex markers.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts from two-sided by the printer, the mode whose acceptance depends on the queue; a test
// that needs another mode overwrites `duplex` afterwards.
PrinterChoice ByPrinterOn(const std::string& queue) {
  PrinterChoice choice;
  choice.kind = PrinterChoice::Kind::kCupsQueue;
  choice.name = queue;
  choice.listing.duplex = DuplexMode::kAuto;
  return choice;
}

}  // namespace

// Qt Test runs initTestCase before the tests and cleanupTestCase after them, so the tests share
// one added queue. A test hands WhenDialogShown its handler before calling Run, because the
// handler acts on the dialog while Run is still waiting for it; what it saw is kept in locals and
// compared once Run has returned.
class SetupDialogCupsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(ServerRunning(kMain), "the suite's CUPS server is not running");
    UseServer(kMain);
    // A queue like the suite's, without its duplex unit.
    std::string ppd =
        ReadText(std::string(VEKPAGE_SOURCE_DIR) + "/tests/cups/vekpage-test.ppd");
    const std::size_t begin = ppd.find("*OpenUI *Duplex");
    const std::string close = "*CloseUI: *Duplex\n";
    const std::size_t end = ppd.find(close);
    // Must come before the erase: with `begin` at npos, erase would throw std::out_of_range.
    QVERIFY(begin != std::string::npos && end != std::string::npos);
    // Cuts from the opening marker through the closing line, newline included: with `begin` 100
    // and `end` 180, the 18 characters of `close` make it 98 characters, 100 to 197.
    ppd.erase(begin, end + close.size() - begin);
    ppd_file_ = kServers + "/one-sided-" + std::to_string(::getpid()) + ".ppd";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before lpadmin reads it.
    std::ofstream(ppd_file_, std::ios::binary) << ppd;
    const std::string command = std::string(VEKPAGE_LPADMIN) + " -p " + one_sided_ +
                                " -E -v vekpagetest:" + kOut + " -P " + ppd_file_ +
                                " 2>/dev/null";
    QCOMPARE(std::system(command.c_str()), 0);
  }

  void cleanupTestCase() {
    const std::string command =
        std::string(VEKPAGE_LPADMIN) + " -x " + one_sided_ + " 2>/dev/null";
    QCOMPARE(std::system(command.c_str()), 0);
    std::remove(ppd_file_.c_str());
  }

  void ByPrinterWithoutDuplexIsRefused() {
    // These start at values that fail the checks below, so a handler that returns early cannot
    // pass the test.
    bool stayed_open = false;
    QString refusal;
    bool tab_shown = false;
    WhenDialogShown<QPrintDialog>([&](QPrintDialog& dialog) {
      auto* tab = dialog.findChild<ListingTab*>();
      if (tab == nullptr) return;
      dialog.accept();
      // An accepted dialog is hidden by the time accept() returns, so still being visible means
      // that OK was refused.
      stayed_open = dialog.isVisible();
      // Relative to the dialog, a label on a tab page that is not the current one counts as
      // hidden, and the text then stays empty.
      refusal = tab->refusal()->isVisibleTo(&dialog) ? tab->refusal()->text() : QString();
      auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabs"));
      tab_shown = tabs != nullptr && tabs->currentWidget() == tab;
      // By hand needs nothing of the queue: taken.
      tab->byHand()->setChecked(true);
      // A failure here leaves just the lambda, before the second accept().
      QVERIFY(tab->refusal()->isHidden());
      dialog.accept();
    });
    const auto choice = MakeQtPrinterSetupDialog()->Run(nullptr, ByPrinterOn(one_sided_));
    QVERIFY(stayed_open);
    QCOMPARE(refusal, QString::fromStdString(one_sided_ + " cannot print two-sided"));
    QVERIFY(tab_shown);
    QVERIFY(choice.has_value());
    QCOMPARE(choice->name, one_sided_);
    // The dialog was opened with kAuto, so kManual shows that the result comes from the second OK.
    QCOMPARE(choice->listing.duplex, DuplexMode::kManual);
  }

  void ByPrinterWithDuplexIsTaken() {
    WhenDialogShown<QPrintDialog>([](QPrintDialog& dialog) { dialog.accept(); });
    const auto choice = MakeQtPrinterSetupDialog()->Run(nullptr, ByPrinterOn(kQueue));
    QVERIFY(choice.has_value());
    QCOMPARE(choice->name, std::string(kQueue));
    QCOMPARE(choice->listing.duplex, DuplexMode::kAuto);
  }

  // Picking "Print to File (PDF)" in the list turns the two-sided group to
  // a file's choices; picking the queue again brings "By hand" back.
  void PickedDestinationChangesTheSidesChoices() {
    PrinterChoice current = ByPrinterOn(kQueue);
    current.listing.duplex = DuplexMode::kManual;
    QStringList seen;
    WhenDialogShown<QPrintDialog>([&](QPrintDialog& dialog) {
      auto* tab = dialog.findChild<ListingTab*>();
      auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
      // Two entries are the least that work here: the queue, and the PDF entry taken below as the
      // last one.
      if (tab == nullptr || printers == nullptr || printers->count() < 2) return;
      const auto note = [&] {
        seen.append(
            QStringLiteral("%1|%2|%3")
                .arg(tab->byHand()->isVisibleTo(&dialog) ? "hand shown" : "no hand")
                .arg(tab->byHand()->isChecked() ? "hand" : "other")
                .arg(tab->byPrinter()->text()));
      };
      note();
      printers->setCurrentIndex(printers->count() - 1);
      note();
      // Looked up by name, since its index depends on which queues the server has.
      printers->setCurrentIndex(printers->findText(QString::fromLatin1(kQueue)));
      note();
    });
    // The handler does not accept the dialog, so Run has no choice to return.
    QVERIFY(!MakeQtPrinterSetupDialog()->Run(nullptr, current).has_value());
    QCOMPARE(seen, QStringList({"hand shown|hand|By the printer (one job)",
                                "no hand|other|In reading order (a PDF file)",
                                "hand shown|hand|By the printer (one job)"}));
  }

  // A PDF file kept from before opens as "Print to File (PDF)", with the
  // file's choices, though the server has queues; OK keeps it.
  void KeptPdfFileOpensAsTheFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrinterChoice current;
    current.kind = PrinterChoice::Kind::kPdfFile;
    current.name = dir.filePath("kept.pdf").toStdString();
    current.listing.duplex = DuplexMode::kManual;
    QString entry;
    bool hand_shown = true;
    WhenDialogShown<QPrintDialog>([&](QPrintDialog& dialog) {
      auto* tab = dialog.findChild<ListingTab*>();
      auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
      if (tab == nullptr || printers == nullptr) return;
      entry = printers->currentText();
      hand_shown = tab->byHand()->isVisibleTo(&dialog);
      dialog.accept();
    });
    const auto choice = MakeQtPrinterSetupDialog()->Run(nullptr, current);
    QCOMPARE(entry, QStringLiteral("Print to File (PDF)"));
    QVERIFY(!hand_shown);
    QVERIFY(choice.has_value());
    QCOMPARE(choice->kind, PrinterChoice::Kind::kPdfFile);
    QCOMPARE(choice->name, current.name);
    // kManual went in, but a file has no "By hand", so the choice comes back as kAuto.
    QCOMPARE(choice->listing.duplex, DuplexMode::kAuto);
  }

 private:
  // The process id keeps the queue and PPD names of test processes running at the same time apart.
  const std::string one_sided_ = "one-sided-" + std::to_string(::getpid());
  std::string ppd_file_;
};

// Supplies main() with a QApplication, which widgets need; the moc output is included after it
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(SetupDialogCupsTest)
#include "setup_dialog_qtest.moc"
