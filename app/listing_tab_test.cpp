// The Listing tab of the printer-setup dialog, alone and in Qt's print
// dialog.

#include "app/listing_tab.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/test_fakes.h"
#include "lexer/lexer.h"

using namespace vekpage;
using vekpage::apptest::WhenDialogShown;

Q_DECLARE_METATYPE(vekpage::RunOptions)

namespace {

RunOptions Listing(DuplexMode duplex, int tab_size, bool numbers, bool cut,
                   HighlightMode highlight, const char* language = "") {
  RunOptions options;
  options.duplex = duplex;
  options.tab_size = tab_size;
  options.line_numbers = numbers;
  options.mark_cut = cut;
  options.highlight = highlight;
  options.language = language;
  return options;
}

}  // namespace

class ListingTabTest : public QObject {
  Q_OBJECT

 private slots:
  void StartsAtTheRunDefaults() {
    ListingTab tab({});
    QCOMPARE(tab.Options(), RunOptions{});
    QVERIFY(tab.byHand()->isChecked());
    QCOMPARE(tab.tabSize()->value(), 8);
    QCOMPARE(tab.highlighting()->count(), 2);
    QCOMPARE(tab.highlighting()->itemText(0), QStringLiteral("Off"));
    QCOMPARE(tab.highlighting()->itemText(1), QStringLiteral("By file name"));
    QCOMPARE(tab.windowTitle(), QStringLiteral("Listing"));
    QVERIFY(tab.refusal()->isHidden());
  }

  void ShowsAndReturnsOptions_data() {
    QTest::addColumn<RunOptions>("options");
    QTest::newRow("by hand") << Listing(DuplexMode::kManual, 8, false, false,
                                        HighlightMode::kOff);
    QTest::newRow("by printer, numbers")
        << Listing(DuplexMode::kAuto, 4, true, false, HighlightMode::kAuto);
    QTest::newRow("one-sided, cut marks")
        << Listing(DuplexMode::kOff, 1, false, true, HighlightMode::kOff);
    QTest::newRow("a language") << Listing(DuplexMode::kManual, 16, true, true,
                                           HighlightMode::kLanguage, "pascal");
  }
  void ShowsAndReturnsOptions() {
    QFETCH(RunOptions, options);
    ListingTab tab({"cpp", "pascal"});
    tab.SetOptions(options);
    QCOMPARE(tab.Options(), options);
    // Fields that are not the tab's pass through.
    RunOptions base;
    base.layout = 3;
    base.toc = true;
    RunOptions expected = options;
    expected.layout = 3;
    expected.toc = true;
    QCOMPARE(tab.Options(base), expected);
  }

  void BringsOddValuesIntoRange() {
    ListingTab tab({"cpp"});
    tab.SetOptions(Listing(DuplexMode::kManual, 40, false, false,
                           HighlightMode::kLanguage, "cobol"));
    QCOMPARE(tab.tabSize()->value(), 16);
    QCOMPARE(tab.Options().highlight, HighlightMode::kAuto);
    QCOMPARE(tab.Options().language, std::string());
    tab.SetOptions(Listing(DuplexMode::kManual, 0, false, false, HighlightMode::kOff));
    QCOMPARE(tab.tabSize()->value(), 1);
  }

  void ClicksChangeTheOptions() {
    ListingTab tab({"cpp", "python"});
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // On the indicator: a button takes clicks on its indicator and caption
    // only, not on the rest of its width.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(tab.oneSided()),
                                    static_cast<QAbstractButton*>(tab.lineNumbers()),
                                    static_cast<QAbstractButton*>(tab.markCut())}) {
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    tab.tabSize()->setValue(3);
    tab.highlighting()->setCurrentIndex(3);
    QCOMPARE(tab.Options(), Listing(DuplexMode::kOff, 3, true, true,
                                    HighlightMode::kLanguage, "python"));
  }

  void RefusalOnlyForByPrinterOnAQueue_data() {
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<int>("duplex");
    QTest::addColumn<bool>("two_sided");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("asked");
    const int manual = static_cast<int>(DuplexMode::kManual);
    const int autod = static_cast<int>(DuplexMode::kAuto);
    const int off = static_cast<int>(DuplexMode::kOff);
    QTest::newRow("queue, by printer, can") << false << autod << true << "" << 1;
    QTest::newRow("queue, by printer, cannot")
        << false << autod << false << "lp cannot print two-sided" << 1;
    QTest::newRow("queue, by hand") << false << manual << false << "" << 0;
    QTest::newRow("queue, one-sided") << false << off << false << "" << 0;
    QTest::newRow("pdf, by printer") << true << autod << false << "" << 0;
  }
  void RefusalOnlyForByPrinterOnAQueue() {
    QFETCH(bool, pdf);
    QFETCH(int, duplex);
    QFETCH(bool, two_sided);
    QFETCH(QString, refusal);
    QFETCH(int, asked);
    PrinterChoice choice;
    choice.kind = pdf ? PrinterChoice::Kind::kPdfFile : PrinterChoice::Kind::kCupsQueue;
    choice.name = pdf ? "/tmp/x.pdf" : "lp";
    choice.listing.duplex = static_cast<DuplexMode>(duplex);
    int queries = 0;
    const TwoSidedQuery query = [&](const std::string& queue, std::string* reason) {
      ++queries;
      if (!two_sided && reason != nullptr) *reason = queue + " cannot print two-sided";
      return two_sided;
    };
    QCOMPARE(QString::fromStdString(SetupRefusal(choice, query)), refusal);
    QCOMPARE(queries, asked);
  }

  void RunOptionsFollowTheDestination_data() {
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("run");
    const int manual = static_cast<int>(DuplexMode::kManual);
    const int autod = static_cast<int>(DuplexMode::kAuto);
    const int off = static_cast<int>(DuplexMode::kOff);
    QTest::newRow("queue by hand") << false << manual << manual;
    QTest::newRow("queue by printer") << false << autod << autod;
    QTest::newRow("queue one-sided") << false << off << off;
    // A file has no sheets to put back: reading order, never a prompt.
    QTest::newRow("pdf by hand") << true << manual << autod;
    QTest::newRow("pdf by printer") << true << autod << autod;
    QTest::newRow("pdf one-sided") << true << off << off;
  }
  void RunOptionsFollowTheDestination() {
    QFETCH(bool, pdf);
    QFETCH(int, chosen);
    QFETCH(int, run);
    PrinterChoice setup;
    setup.kind = pdf ? PrinterChoice::Kind::kPdfFile : PrinterChoice::Kind::kCupsQueue;
    setup.listing =
        Listing(static_cast<DuplexMode>(chosen), 4, true, false, HighlightMode::kAuto);
    const RunOptions options = RunOptionsFor(setup, 3);
    QCOMPARE(options.layout, 3);
    QCOMPARE(static_cast<int>(options.duplex), run);
    QCOMPARE(options.tab_size, 4);
    QVERIFY(options.line_numbers);
    QCOMPARE(options.highlight, HighlightMode::kAuto);
  }

  void SetupDialogShowsTheTabAndNotQtsDuplex() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrinterChoice current;
    current.kind = PrinterChoice::Kind::kPdfFile;
    current.name = dir.filePath("a.pdf").toStdString();
    current.listing =
        Listing(DuplexMode::kAuto, 4, true, false, HighlightMode::kLanguage, "pascal");
    bool seen = false;
    RunOptions shown;
    WhenDialogShown<QPrintDialog>([&](QPrintDialog& dialog) {
      auto* tab = dialog.findChild<ListingTab*>();
      if (tab == nullptr) return;
      seen = tab->isVisibleTo(&dialog);
      shown = tab->Options();
      auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabs"));
      if (tabs == nullptr || tabs->count() != 1 || tabs->widget(0) != tab) seen = false;
      for (const char* name : {"duplex", "noDuplex", "duplexLong", "colorMode"}) {
        if (auto* w = dialog.findChild<QWidget*>(QString::fromLatin1(name));
            w != nullptr && w->isVisibleTo(&dialog)) {
          seen = false;
        }
      }
    });
    const auto choice =
        MakeQtPrinterSetupDialog({"cpp", "pascal"}, {})->Run(nullptr, current);
    QVERIFY(seen);
    QCOMPARE(shown, current.listing);
    QVERIFY(!choice.has_value());  // closed with Cancel
  }

  void SetupOkReturnsTheTabsChoices() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrinterChoice current;
    current.kind = PrinterChoice::Kind::kPdfFile;
    current.name = dir.filePath("a.pdf").toStdString();
    WhenDialogShown<QPrintDialog>([&](QPrintDialog& dialog) {
      auto* tab = dialog.findChild<ListingTab*>();
      if (tab == nullptr) return;
      tab->oneSided()->setChecked(true);
      tab->tabSize()->setValue(2);
      tab->markCut()->setChecked(true);
      tab->highlighting()->setCurrentIndex(kHighlightByNameIndex);
      dialog.accept();
    });
    const auto choice = MakeQtPrinterSetupDialog({}, {})->Run(nullptr, current);
    QVERIFY(choice.has_value());
    QCOMPARE(choice->kind, PrinterChoice::Kind::kPdfFile);
    QCOMPARE(choice->listing,
             Listing(DuplexMode::kOff, 2, false, true, HighlightMode::kAuto));
  }

  void RealSetupOffersTheHighlightersLanguages() {
    const QStringList languages = HighlightLanguages();
    QVERIFY(languages.contains(QStringLiteral("pascal")));
    QVERIFY(languages.contains(QStringLiteral("cpp")));
    QCOMPARE(languages.size(), static_cast<qsizetype>(LanguageNames().size()));
    QStringList offered;
    WhenDialogShown<QPrintDialog>([&](QPrintDialog& dialog) {
      auto* tab = dialog.findChild<ListingTab*>();
      if (tab == nullptr) return;
      for (int i = 0; i < tab->highlighting()->count(); ++i) {
        offered.append(tab->highlighting()->itemText(i));
      }
    });
    PrinterChoice current;
    current.kind = PrinterChoice::Kind::kPdfFile;
    current.name = "/tmp/vekpage-never.pdf";
    QVERIFY(!MakeQtPrinterSetupDialog()->Run(nullptr, current).has_value());
    QCOMPARE(offered, QStringList({"Off", "By file name"}) + languages);
  }

  void APdfFileOffersReadingOrderAndOneSidedOnly() {
    ListingTab tab({});
    tab.show();
    QVERIFY(!tab.preview()->isChecked());  // off unless asked for
    QVERIFY(tab.byHand()->isChecked());
    tab.SetPdfDestination(true);
    QVERIFY(!tab.byHand()->isVisible());
    QVERIFY(tab.byPrinter()->isChecked());
    QCOMPARE(tab.byPrinter()->text(), QStringLiteral("In reading order (a PDF file)"));
    QCOMPARE(tab.oneSided()->text(), QStringLiteral("One-sided"));
    QCOMPARE(tab.Options().duplex, DuplexMode::kAuto);
    // Back on a queue, by hand returns as it was chosen.
    tab.SetPdfDestination(false);
    QVERIFY(tab.byHand()->isVisible());
    QVERIFY(tab.byHand()->isChecked());
    QCOMPARE(tab.byPrinter()->text(), QStringLiteral("By the printer (one job)"));
    // A choice made meanwhile stands.
    tab.SetPdfDestination(true);
    tab.oneSided()->click();
    tab.SetPdfDestination(false);
    QVERIFY(tab.oneSided()->isChecked());
  }

  void SetupShowsAPdfFilesChoicesAndKeepsThePreviewChoice() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrinterChoice current;
    current.kind = PrinterChoice::Kind::kPdfFile;
    current.name = dir.filePath("a.pdf").toStdString();
    current.listing.duplex = DuplexMode::kManual;
    bool hand_hidden = false;
    QString reading_order;
    bool preview_was = true;
    WhenDialogShown<QPrintDialog>([&](QPrintDialog& dialog) {
      auto* tab = dialog.findChild<ListingTab*>();
      if (tab == nullptr) return;
      hand_hidden = !tab->byHand()->isVisibleTo(&dialog);
      if (tab->byPrinter()->isChecked()) reading_order = tab->byPrinter()->text();
      preview_was = tab->preview()->isChecked();
      tab->preview()->setChecked(true);
      dialog.accept();
    });
    const auto choice = MakeQtPrinterSetupDialog({}, {})->Run(nullptr, current);
    QVERIFY(hand_hidden);
    QCOMPARE(reading_order, QStringLiteral("In reading order (a PDF file)"));
    QVERIFY(!preview_was);
    QVERIFY(choice.has_value());
    QVERIFY(choice->preview);
    QCOMPARE(choice->listing.duplex, DuplexMode::kAuto);
  }

  void SetupCancelReturnsNothing() {
    PrinterChoice current;
    current.kind = PrinterChoice::Kind::kPdfFile;
    current.name = "/tmp/vekpage-never.pdf";
    WhenDialogShown<QPrintDialog>([&](QPrintDialog& dialog) {
      if (auto* tab = dialog.findChild<ListingTab*>()) tab->oneSided()->setChecked(true);
      dialog.reject();
    });
    QVERIFY(!MakeQtPrinterSetupDialog({}, {})->Run(nullptr, current).has_value());
  }
};

QTEST_MAIN(ListingTabTest)
#include "listing_tab_test.moc"
