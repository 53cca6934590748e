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
#include <QSet>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/test_fakes.h"
#include "lexer/languages.h"

using namespace vekpage;
using vekpage::test_support::WhenDialogShown;

// QTest carries table values as metatypes, so this lets addColumn and QFETCH handle a RunOptions.
// The macro specialises a template of Qt's own, so it stands at global scope and spells out the
// namespace.
Q_DECLARE_METATYPE(vekpage::RunOptions)

namespace {

// Starts from the run's defaults and sets just the fields named here. The tests compare whole
// RunOptions, so a field without a parameter, such as changes or header_case, must be set on the
// result by the row that needs it.
RunOptions Listing(DuplexMode duplex, int tab_size, bool numbers, bool cut,
                   HighlightMode highlight, const char* language = "",
                   bool guide = false) {
  RunOptions options;
  options.guide = guide;
  options.duplex = duplex;
  options.tab_size = tab_size;
  options.line_numbers = numbers;
  options.mark_cut = cut;
  options.highlight = highlight;
  // The text must not be null, as a string is made from it; an empty one means that no language is
  // named.
  options.language = language;
  return options;
}

}  // namespace

// QTest runs the private slots one by one; a slot whose name ends in _data fills the table for its
// namesake, which then runs once per row. The tests share no state: the class has no fields, and
// each slot makes its own tab or dialog. Tests of the whole setup dialog register a callback first
// and then call Run, which does not return until the dialog has closed.
class ListingTabTest : public QObject {
  Q_OBJECT

 private slots:
  // A tab that was never given options must give back the run's defaults exactly, so that
  // confirming it untouched changes nothing.
  void StartsAtTheRunDefaults() {
    ListingTab tab({});
    QCOMPARE(tab.Options(), RunOptions{});
    QVERIFY(tab.byHand()->isChecked());
    QCOMPARE(tab.tabSize()->value(), 8);
    // With no languages offered, the two fixed entries are all that is left, at kHighlightOffIndex
    // and kHighlightByNameIndex.
    QCOMPARE(tab.highlighting()->count(), 2);
    QCOMPARE(tab.highlighting()->itemText(0), QStringLiteral("Off"));
    QCOMPARE(tab.highlighting()->itemText(1), QStringLiteral("By file name"));
    QCOMPARE(tab.windowTitle(), QStringLiteral("Listing"));
    // The tab itself is never shown here, so isVisible() would be false for the label in either
    // case; isHidden() tells whether the label was hidden on its own account.
    QVERIFY(tab.refusal()->isHidden());
  }

  // Between them the rows use the three duplex modes and three highlight modes, and tab sizes at
  // both ends of the range, 1 and 16, which must come back unclamped.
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
    QTest::newRow("guide words") << Listing(DuplexMode::kOff, 8, false, false,
                                            HighlightMode::kAuto, "", true);
    // Listing() has no parameter for this field, so the row sets it afterwards; the lower-case
    // header row does the same.
    RunOptions changes = Listing(DuplexMode::kAuto, 8, true, false, HighlightMode::kOff);
    changes.changes = "origin/main";
    QTest::newRow("changes since") << changes;
    RunOptions lower = Listing(DuplexMode::kOff, 8, false, false, HighlightMode::kOff);
    lower.header_case = HeaderCase::kLower;
    QTest::newRow("lower-case header") << lower;
  }
  void ShowsAndReturnsOptions() {
    QFETCH(RunOptions, options);
    // "pascal" has to be among the languages: the row that names it would otherwise show as "By
    // file name" and come back as kAuto.
    ListingTab tab(PlainLanguages({"cpp", "pascal"}));
    tab.SetOptions(options);
    QCOMPARE(tab.Options(), options);
    // Fields that are not the tab's pass through.
    RunOptions base;
    base.layout = 3;
    base.toc = true;
    // The whole comparison checks two things at once: the tab's fields replace those of the base,
    // and layout and toc, which the tab does not show, survive.
    RunOptions expected = options;
    expected.layout = 3;
    expected.toc = true;
    QCOMPARE(tab.Options(base), expected);
  }

  void LowerCaseHeaderBoxChoosesTheHeadersCase() {
    ListingTab tab(PlainLanguages({"cpp"}));
    QCOMPARE(tab.lowerCaseHeader()->text(), QStringLiteral("Lower-case header"));
    // The path keeps its letters unless asked.
    QVERIFY(!tab.lowerCaseHeader()->isChecked());
    QCOMPARE(tab.Options().header_case, HeaderCase::kAsGiven);
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QCheckBox* box = tab.lowerCaseHeader();
    // Six pixels in and halfway down hits the indicator whatever width the layout gives the box.
    // The first click checks it and the second, below, clears it again.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QCOMPARE(tab.Options().header_case, HeaderCase::kLower);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QCOMPARE(tab.Options().header_case, HeaderCase::kAsGiven);
  }

  void BringsOddValuesIntoRange() {
    ListingTab tab(PlainLanguages({"cpp"}));
    // Both values are out of reach: 40 is above the largest tab size and becomes 16, and "cobol"
    // is not on offer, so highlighting falls back to kAuto with no language name.
    tab.SetOptions(Listing(DuplexMode::kManual, 40, false, false,
                           HighlightMode::kLanguage, "cobol"));
    QCOMPARE(tab.tabSize()->value(), 16);
    QCOMPARE(tab.Options().highlight, HighlightMode::kAuto);
    QCOMPARE(tab.Options().language, std::string());
    // The lower end, on the same tab: 0 becomes 1.
    tab.SetOptions(Listing(DuplexMode::kManual, 0, false, false, HighlightMode::kOff));
    QCOMPARE(tab.tabSize()->value(), 1);
  }

  void ClicksChangeTheOptions() {
    ListingTab tab(PlainLanguages({"cpp", "python"}));
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    // On the indicator: a button takes clicks on its indicator and caption
    // only, not on the rest of its width.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(tab.oneSided()),
                                    static_cast<QAbstractButton*>(tab.lineNumbers()),
                                    static_cast<QAbstractButton*>(tab.markCut()),
                                    static_cast<QAbstractButton*>(tab.guideWords())}) {
      // The three boxes start cleared, so one click checks each; the radio button's click takes
      // the choice away from "By hand".
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    tab.tabSize()->setValue(3);
    // Entries 0 and 1 are "Off" and "By file name", so "cpp" is 2 and "python" is 3.
    tab.highlighting()->setCurrentIndex(3);
    QCOMPARE(tab.Options(), Listing(DuplexMode::kOff, 3, true, true,
                                    HighlightMode::kLanguage, "python", true));
  }

  void MarkChangesSinceIsARevisionTypedEmptyForNone() {
    ListingTab tab({});
    tab.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tab));
    QCOMPARE(tab.changesSince()->text(), QString());
    QCOMPARE(tab.Options().changes, std::string());
    tab.changesSince()->setFocus();
    // The blanks typed around the revision must not reach the options: "  HEAD~3 " gives "HEAD~3".
    QTest::keyClicks(tab.changesSince(), QStringLiteral("  HEAD~3 "));
    QCOMPARE(tab.Options().changes, std::string("HEAD~3"));
    // Whatever else the base says, the field decides.
    RunOptions base;
    base.changes = "main";
    QCOMPARE(tab.Options(base).changes, std::string("HEAD~3"));
    tab.changesSince()->clear();
    // An emptied field counts as a choice of no revision, so it must override the "main" of the
    // base and not let it through.
    QCOMPARE(tab.Options(base).changes, std::string());
    tab.SetOptions(base);
    QCOMPARE(tab.changesSince()->text(), QStringLiteral("main"));
  }

  // `asked` is how often the query should be called. Rows that expect 0 also set two_sided to
  // false, so a needless question would show up both as a refusal and as a wrong count.
  void RefusalOnlyForByPrinterOnAQueue_data() {
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<int>("duplex");
    QTest::addColumn<bool>("two_sided");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("asked");
    // The modes travel as int because only RunOptions is declared as a metatype here; the test
    // casts them back.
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
    // Counts its calls and gives a reason only with a "no", and only if the caller wants one. The
    // queue's name is part of the reason, so "lp cannot print two-sided" also proves that the
    // chosen name was passed on.
    const TwoSidedQuery query = [&](const std::string& queue, std::string* reason) {
      ++queries;
      if (!two_sided && reason != nullptr) *reason = queue + " cannot print two-sided";
      return two_sided;
    };
    // An empty refusal means that the setup may be confirmed. This has to come before the count is
    // compared, since it is the call that may raise it.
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
  // RunOptionsFor copies the listing, puts in the layout and, for a PDF file, turns kManual into
  // kAuto. The other fields checked here must come through unchanged.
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
    // Stays false if the dialog never appears or has no ListingTab, so those cases fail too.
    bool seen = false;
    RunOptions shown;
    // Registered before Run, which blocks while the dialog is open. The callback only records what
    // it sees: a QVERIFY inside it would return from the lambda, not from the test.
    WhenDialogShown<QPrintDialog>([&](QPrintDialog& dialog) {
      auto* tab = dialog.findChild<ListingTab*>();
      if (tab == nullptr) return;
      seen = tab->isVisibleTo(&dialog);
      shown = tab->Options();
      auto* tabs = dialog.findChild<QTabWidget*>(QStringLiteral("tabs"));
      // The tab must be the only page, so a page of Qt's own left beside it counts as a failure.
      if (tabs == nullptr || tabs->count() != 1 || tabs->widget(0) != tab) seen = false;
      // Looked up by object name. A widget that is not found passes as a hidden one does; only a
      // visible one clears `seen`.
      for (const char* name : {"duplex", "noDuplex", "duplexLong", "colorMode"}) {
        if (auto* w = dialog.findChild<QWidget*>(QString::fromLatin1(name));
            w != nullptr && w->isVisibleTo(&dialog)) {
          seen = false;
        }
      }
    });
    const auto choice = MakeQtPrinterSetupDialog(PlainLanguages({"cpp", "pascal"}), {})
                            ->Run(nullptr, current);
    QVERIFY(seen);
    // The tab was filled from the setup passed to Run, not from defaults: tab size 4, numbers on
    // and "pascal" are all back.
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
      // These four changes differ from the default listing in `current`, so the result can only
      // match if it was read from the tab at OK.
      tab->oneSided()->setChecked(true);
      tab->tabSize()->setValue(2);
      tab->markCut()->setChecked(true);
      tab->highlighting()->setCurrentIndex(kHighlightByNameIndex);
      dialog.accept();
    });
    const auto choice = MakeQtPrinterSetupDialog({}, {})->Run(nullptr, current);
    QVERIFY(choice.has_value());
    QCOMPARE(choice->kind, PrinterChoice::Kind::kPdfFile);
    // Line numbers were not touched and stay at their default, off.
    QCOMPARE(choice->listing,
             Listing(DuplexMode::kOff, 2, false, true, HighlightMode::kAuto));
  }

  void RealSetupOffersTheHighlightersLanguagesByName() {
    const LanguageList languages = HighlightLanguages();
    QStringList labels;
    for (const HighlightLanguage& language : languages) labels.append(language.label);
    QVERIFY(labels.contains(QStringLiteral("C")));
    QVERIFY(labels.contains(QStringLiteral("C++")));
    QVERIFY(labels.contains(QStringLiteral("Pascal/Delphi")));
    QVERIFY(labels.contains(QStringLiteral("Python")));
    // One entry per language, sorted by its name for people.
    QCOMPARE(labels.size(), static_cast<qsizetype>(Languages().size()));
    QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    QStringList sorted = labels;
    // The stable sort leaves labels that differ only in letter case in their present order, so
    // such a tie cannot fail the comparison.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString& a, const QString& b) {
                       return a.compare(b, Qt::CaseInsensitive) < 0;
                     });
    QCOMPARE(labels, sorted);
    // No raw names of the library's map among them.
    for (const char* raw : {"cpp", "cxx", "cc", "h", "pascal"}) {
      // The match is on whole labels, so "Pascal/Delphi" does not count as "pascal".
      QVERIFY2(!labels.contains(QString::fromLatin1(raw), Qt::CaseSensitive), raw);
    }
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
    // Called without arguments, as the main window does when it is given no setup dialog, so this
    // checks the list that users get.
    QVERIFY(!MakeQtPrinterSetupDialog()->Run(nullptr, current).has_value());
    QCOMPARE(offered, QStringList({"Off", "By file name"}) + labels);
  }

  // An entry stands for every name of its language: a kept name shows as
  // its entry and comes back as it was; another entry gives its first name.
  void ALanguageEntryTakesEachOfItsNames() {
    // C++ is entry 2 and Python entry 3, after the two fixed ones.
    ListingTab tab({{"C++", {"cpp", "cc", "cxx", "C"}}, {"Python", {"python", "py"}}});
    tab.SetOptions(
        Listing(DuplexMode::kManual, 8, false, false, HighlightMode::kLanguage, "cxx"));
    QCOMPARE(tab.highlighting()->currentText(), QStringLiteral("C++"));
    QCOMPARE(tab.Options().language, std::string("cxx"));
    // Python was never set by name, so its first name, "python", is given.
    tab.highlighting()->setCurrentIndex(kHighlightByNameIndex + 2);
    QCOMPARE(tab.Options().language, std::string("python"));
    // Going back to C++ gives "cxx" again and not the first name, "cpp": choosing another entry in
    // between does not forget the name that SetOptions brought.
    tab.highlighting()->setCurrentIndex(kHighlightByNameIndex + 1);
    QCOMPARE(tab.Options().language, std::string("cxx"));
    // Letter case counts: "c" is no name of this C++.
    tab.SetOptions(
        Listing(DuplexMode::kManual, 8, false, false, HighlightMode::kLanguage, "c"));
    QCOMPARE(tab.highlighting()->currentIndex(), kHighlightByNameIndex);
  }

  void SetupCancelReturnsNothing() {
    PrinterChoice current;
    current.kind = PrinterChoice::Kind::kPdfFile;
    current.name = "/tmp/vekpage-never.pdf";
    WhenDialogShown<QPrintDialog>([&](QPrintDialog& dialog) {
      // Changes the tab first, so that Cancel has something to discard.
      if (auto* tab = dialog.findChild<ListingTab*>()) tab->oneSided()->setChecked(true);
      dialog.reject();
    });
    QVERIFY(!MakeQtPrinterSetupDialog({}, {})->Run(nullptr, current).has_value());
  }
};

// Makes a main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ListingTabTest)
#include "listing_tab_test.moc"
