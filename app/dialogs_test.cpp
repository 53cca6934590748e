// The dialogs and message boxes of the window, without the window.

#include "app/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "app/dialog_components.h"
#include "app/file_dialog.h"
#include "app/print_progress.h"
#include "app/test_fakes.h"
#include "device/printer_slot.h"
#include "device/recording_device.h"

using namespace vekpage;
using namespace vekpage::test_support;

namespace {

// The names that the dialog's file view shows, files only, sorted.
QStringList ShownFiles(QFileDialog& dialog) {
  // Found by the object name that Qt's own, non-native file dialog gives its list. A dialog
  // without that view yields an empty list, which a comparison with expected names then reports.
  auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
  if (view == nullptr) return {};
  QAbstractItemModel* model = view->model();
  const QModelIndex root = view->rootIndex();
  auto* fs = dialog.findChild<QFileSystemModel*>();
  auto* proxy = qobject_cast<QAbstractProxyModel*>(model);
  QStringList names;
  for (int row = 0; row < model->rowCount(root); ++row) {
    QModelIndex index = model->index(row, 0, root);
    // The view may sit on a proxy model, while QFileSystemModel understands just its own indexes,
    // so the row is mapped back before isDir is asked.
    const QModelIndex source = proxy != nullptr ? proxy->mapToSource(index) : index;
    if (fs != nullptr && fs->isDir(source)) continue;
    names.append(index.data().toString());
  }
  // Sorting makes the result independent of the view's order. QString compares by character code,
  // so capitals come first: "A.PAS", "README", "b.Dpr".
  names.sort();
  return names;
}

}  // namespace

// Qt Test runs the private slots one by one as test functions, and a slot with the suffix _data
// supplies the rows for the slot of the same name. The tests go from the texts and boxes through
// the real Qt dialogs to the two dialog components with fakes, and end with the print progress.
// The setup tests install their own device in the process-wide printer slot, so they do not depend
// on what an earlier one left there.
class DialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows probe both sides of the limit in ErrorBoxText, which adds a stop when the last byte
  // is above "." (46). Comma (44) and minus (45) lie just below it and get none, while slash (47)
  // lies just above and gets one.
  void ErrorTextAddsFullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "File not found"
                            << "File not found.";
    QTest::newRow("full stop") << "x."
                               << "x.";
    QTest::newRow("bang") << "x!"
                          << "x!";
    QTest::newRow("paren") << "x)"
                           << "x)";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("comma") << "x,"
                           << "x,";
    QTest::newRow("minus") << "x-"
                           << "x-";
    QTest::newRow("blank") << "x "
                           << "x ";
    QTest::newRow("slash") << "x/"
                           << "x/.";
    QTest::newRow("digit") << "code 5"
                           << "code 5.";
    // In UTF-8 this text ends in the byte 0xA9, which is 169 as an unsigned char and so above 46.
    // Read as a signed char it would be negative, and the stop would be lost.
    QTest::newRow("non-ascii") << "caf\u00e9"
                               << "caf\u00e9.";
    // Just the last character counts, so a stop inside the text does not suppress the one at the
    // end.
    QTest::newRow("inner full stop") << "a.b"
                                     << "a.b.";
  }
  void ErrorTextAddsFullStop() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message.toStdString()), shown);
  }

  // The box is built but not shown, so its properties can be read without an event loop or a user.
  void ErrorBoxLooksRight() {
    const auto box = MakeErrorBox(nullptr, QStringLiteral("Printing in progress."));
    QCOMPARE(box->windowTitle(), QStringLiteral("VekPage"));
    QCOMPARE(box->text(), QStringLiteral("Printing in progress."));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  void SecondSidePromptLooksRight() {
    // The two numbers differ on purpose: the informative text must use the first, the count of
    // sheets, and would read "5 printed sheets" if it took the second.
    const auto box = MakeSecondSidePrompt(nullptr, SecondSideRequest{3, 5});
    QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
    QCOMPARE(box->text(), QStringLiteral("Insert page(s) for second side"));
    QCOMPARE(box->informativeText(),
             QStringLiteral("Put the 3 printed sheets back into the printer."));
    QCOMPARE(box->icon(), QMessageBox::Question);
    QCOMPARE(box->standardButtons(),
             QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Cancel));
    // These two roles decide what Enter and Esc do. SecondSidePromptAnswers checks the same thing
    // by really pressing the keys.
    QCOMPARE(box->defaultButton(), box->button(QMessageBox::Ok));
    QCOMPARE(box->escapeButton(), box->button(QMessageBox::Cancel));
  }

  // Covers the three branches of SheetCountText: 0 gives an empty text, 1 the singular wording
  // without a number, and larger counts the plural with the number put in.
  void SheetCountTextCounts_data() {
    QTest::addColumn<int>("sheets");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << "";
    QTest::newRow("one") << 1 << "Put the printed sheet back into the printer.";
    QTest::newRow("two") << 2 << "Put the 2 printed sheets back into the printer.";
    QTest::newRow("many") << 120 << "Put the 120 printed sheets back into the printer.";
  }
  void SheetCountTextCounts() {
    QFETCH(int, sheets);
    QFETCH(QString, text);
    // The second member is twice the first, so for a count above 0 a text made from the wrong
    // member would not match: 2 sheets would read as 4.
    QCOMPARE(SheetCountText(SecondSideRequest{sheets, 2 * sheets}), text);
  }

  // The expected answer is stored as an int because QDialog::result(), which the test compares
  // with it, is one.
  void SecondSidePromptAnswers_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    QTest::newRow("enter") << "enter" << int(QMessageBox::Ok);
    QTest::newRow("esc") << "esc" << int(QMessageBox::Cancel);
    QTest::newRow("close") << "close" << int(QMessageBox::Cancel);
    QTest::newRow("cancel button") << "cancel" << int(QMessageBox::Cancel);
  }
  void SecondSidePromptAnswers() {
    QFETCH(QString, how);
    QFETCH(int, answer);
    const auto box = MakeSecondSidePrompt(nullptr, SecondSideRequest{1, 1});
    QSignalSpy finished(box.get(), &QDialog::finished);
    // open() returns at once, whereas exec() would block here and leave no chance to press a key.
    // The wait below makes sure the window is on screen before it gets input.
    box->open();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    if (how == "enter") {
      QTest::keyClick(box.get(), Qt::Key_Return);
    } else if (how == "esc") {
      QTest::keyClick(box.get(), Qt::Key_Escape);
    } else if (how == "close") {
      box->close();
    } else {
      box->button(QMessageBox::Cancel)->click();
    }
    // Exactly one finished signal shows that the input closed the box, and closed it once.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!box->isVisible());
    // What exec() returns.
    QCOMPARE(box->result(), answer);
  }

  // The order is part of the contract: kInitialFilterIndex and the rows of
  // FileDialogFiltersIgnoreCase address the filters by position, so a moved entry changes which
  // type is proposed first.
  void FiltersInOrder() {
    const QStringList filters = OpenFileFilters();
    QCOMPARE(filters, (QStringList{"All Files (*)", "My Delphi (*.pas *.dpr *.inc *.nvc)",
                                   "Clipper (*.prg)", "Delphi (*.pas *.dpr)"}));
    QCOMPARE(filters.value(kInitialFilterIndex),
             QStringLiteral("My Delphi (*.pas *.dpr *.inc *.nvc)"));
  }

  // The file names mix upper and lower case to show that "*.pas" also finds "A.PAS". The name
  // "g.pas.bak" contains ".pas" without ending in it, so it appears under the first filter alone.
  void FileDialogFiltersIgnoreCase_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("all files") << 0
                               << QStringList{"A.PAS", "README", "b.Dpr", "c.inc",
                                              "d.prg", "e.NVC",  "f.txt", "g.pas.bak"};
    QTest::newRow("my delphi") << 1 << QStringList{"A.PAS", "b.Dpr", "c.inc", "e.NVC"};
    QTest::newRow("clipper") << 2 << QStringList{"d.prg"};
    QTest::newRow("delphi") << 3 << QStringList{"A.PAS", "b.Dpr"};
  }
  void FileDialogFiltersIgnoreCase() {
    QFETCH(int, filter);
    QFETCH(QStringList, shown);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char* name :
         {"A.PAS", "README", "b.Dpr", "c.inc", "d.prg", "e.NVC", "f.txt", "g.pas.bak"}) {
      WriteFile(dir.filePath(QString::fromLatin1(name)));
    }
    // A folder whose name fits the filter. ShownFiles has to leave it out, or "sub.pas" would turn
    // up among the expected files.
    QDir(dir.path()).mkdir(QStringLiteral("sub.pas"));
    ListingFileDialog dialog;
    dialog.setNameFilters(OpenFileFilters());
    dialog.selectNameFilter(OpenFileFilters().value(filter));
    dialog.setDirectory(dir.path());
    dialog.show();
    // The file system model lists the folder in a thread of its own.
    QTRY_COMPARE_WITH_TIMEOUT(ShownFiles(dialog), shown, 20000);
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
  }

  // The button confirms the folder on view instead of a file in it: after the click the dialog is
  // accepted and Chosen() holds the folder's path, although a.pas lies inside and nothing is
  // selected.
  void FolderButtonChoosesTheShownFolder() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteFile(dir.filePath("a.pas"));
    ListingFileDialog dialog;
    dialog.setDirectory(dir.path());
    dialog.show();
    QVERIFY(dialog.FolderButton() != nullptr);
    QCOMPARE(dialog.FolderButton()->text(), QStringLiteral("Print folder\u2026"));
    dialog.FolderButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.Chosen(), QStringList{QDir(dir.path()).absolutePath()});
  }

  void FileDialogReturnsExistingFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteFile(dir.filePath("a.pas"));
    WriteFile(dir.filePath("b.pas"));
    ListingFileDialog dialog;
    int prompts = 0;
    // Counts its calls and would agree to creating a file. Since both names exist, the count has
    // to stay 0.
    dialog.SetCreatePrompt([&](QWidget*, const QString&) {
      ++prompts;
      return true;
    });
    dialog.setDirectory(dir.path());
    // Qt's file dialog reads several quoted names in the name box as a multiple selection, which
    // is how two files are picked here without the mouse.
    dialog.selectFile(QStringLiteral("\"a.pas\" \"b.pas\""));
    dialog.open();
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(prompts, 0);
    QCOMPARE(dialog.selectedFiles(),
             (QStringList{dir.filePath("a.pas"), dir.filePath("b.pas")}));
  }

  // With "yes" the dialog closes and returns the path of the missing file; with "no" it stays open
  // so that the user can pick something else.
  void FileDialogAsksToCreateMissingFile_data() {
    QTest::addColumn<bool>("agree");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }
  void FileDialogAsksToCreateMissingFile() {
    QFETCH(bool, agree);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ListingFileDialog dialog;
    QStringList asked;
    dialog.SetCreatePrompt([&](QWidget*, const QString& path) {
      asked.append(path);
      return agree;
    });
    dialog.setDirectory(dir.path());
    dialog.selectFile(QStringLiteral("new.pas"));
    // The spy tells a dialog that stayed open from one that closed: after a refusal the signal
    // must not have come, which result() by itself would not show.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.open();
    dialog.accept();
    QCOMPARE(asked, QStringList{dir.filePath("new.pas")});
    if (agree) {
      QCOMPARE(finished.size(), 1);
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(dialog.selectedFiles(), QStringList{dir.filePath("new.pas")});
    } else {
      QCOMPARE(finished.size(), 0);
      QVERIFY(dialog.isVisible());
    }
    // Nothing is created either way.
    QVERIFY(!QFile::exists(dir.filePath("new.pas")));
  }

  // Does by keyboard and mouse what the test before does by calls. It guards the enabled state of
  // the Open button, which accept() bypasses: a disabled button would ignore the click, and the
  // prompt would not be asked.
  void FileDialogOpenButtonTakesTypedMissingName() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ListingFileDialog dialog;
    QStringList asked;
    dialog.SetCreatePrompt([&](QWidget*, const QString& path) {
      asked.append(path);
      return true;
    });
    dialog.setDirectory(dir.path());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(edit != nullptr);
    QVERIFY(box != nullptr);
    QPushButton* open = box->button(QDialogButtonBox::Open);
    QVERIFY(open != nullptr);
    // Nothing typed or picked: nothing to open.
    QCoreApplication::processEvents();
    QVERIFY(!open->isEnabled());
    // A typed name of a missing file can be confirmed with the mouse too.
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("new.pas"));
    // The button may be enabled a little after the last key, so this retries instead of checking
    // once.
    QTRY_VERIFY(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(asked, QStringList{dir.filePath("new.pas")});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedFiles(), QStringList{dir.filePath("new.pas")});
  }

  void RealOpenDialogShowsRequestAndReturnsPicks_data() {
    QTest::addColumn<bool>("accept");
    QTest::newRow("ok") << true;
    QTest::newRow("cancel") << false;
  }
  void RealOpenDialogShowsRequestAndReturnsPicks() {
    QFETCH(bool, accept);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteFile(dir.filePath("a.pas"));
    WriteFile(dir.filePath("B.PAS"));
    const QStringList filters = OpenFileFilters();
    // The proposal is a full path. Run splits it into a folder and a name, which seen_dir and
    // seen_name check separately below.
    const OpenFileRequest request{filters, filters[3], dir.filePath("a.pas")};
    QStringList seen_filters;
    QString seen_filter, seen_dir, seen_name;
    bool found = false;
    // Queued before Run, because Run blocks in the dialog's own event loop. The timer fires inside
    // that loop, when the dialog is already the active modal widget. The lambda just records what
    // it sees; a QVERIFY in it would return from the lambda, not from the test.
    QTimer::singleShot(0, [&] {
      auto* shown = qobject_cast<ListingFileDialog*>(QApplication::activeModalWidget());
      found = shown != nullptr;
      // If some other dialog is in front, this rejects the open ones so that Run returns and
      // QVERIFY(found) fails, instead of the test hanging in the modal loop.
      if (!found) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        }
        return;
      }
      seen_filters = shown->nameFilters();
      seen_filter = shown->selectedNameFilter();
      seen_dir = shown->directory().absolutePath();
      seen_name = shown->selectedFiles().value(0);
      if (accept) {
        // Names the files against the alphabetical order, so the comparison at the end shows that
        // the result keeps the order given and is not sorted.
        shown->selectFile(QStringLiteral("\"B.PAS\" \"a.pas\""));
        shown->accept();
      } else {
        shown->reject();
      }
    });
    const auto result = MakeQtOpenFileDialog()->Run(nullptr, request);
    QVERIFY(found);
    QCOMPARE(seen_filters, filters);
    QCOMPARE(seen_filter, filters[3]);
    QCOMPARE(seen_dir, QDir(dir.path()).absolutePath());
    QCOMPARE(seen_name, dir.filePath("a.pas"));
    if (!accept) {
      QVERIFY(!result.has_value());
      return;
    }
    QVERIFY(result.has_value());
    QCOMPARE(result->files, (QStringList{dir.filePath("B.PAS"), dir.filePath("a.pas")}));
    QCOMPARE(result->selected_filter, filters[3]);
  }

  void RealSetupDialogReturnsPdfFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Letter and landscape both differ from the defaults of PrinterChoice (A4, portrait), so
    // finding them in the result proves that they went into the dialog and came back out. The
    // media string is empty because it belongs to a queue, not to a PDF file.
    PrinterChoice current{PrinterChoice::Kind::kPdfFile,
                          dir.filePath("old.pdf").toStdString(),
                          Paper::kLetter,
                          Orientation::kLandscape,
                          "",
                          {}};
    QString seen_file;
    bool found = false;
    // Runs inside the dialog's event loop, as in the test of the open-file dialog. The line edit
    // "filename" belongs to Qt's print-to-file part, so finding the old path in it shows that the
    // dialog opened with the remembered file.
    QTimer::singleShot(0, [&] {
      auto* shown = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
      auto* file = shown != nullptr
                       ? shown->findChild<QLineEdit*>(QStringLiteral("filename"))
                       : nullptr;
      found = file != nullptr;
      if (!found) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        }
        return;
      }
      seen_file = file->text();
      file->setText(dir.filePath("new.pdf"));
      // Goes through the dialog's done(), where SetupRefusal finds no reason against a PDF file,
      // so the dialog closes.
      shown->accept();
    });
    const auto choice = MakeQtPrinterSetupDialog()->Run(nullptr, current);
    QVERIFY(found);
    QCOMPARE(seen_file, dir.filePath("old.pdf"));
    QVERIFY(choice.has_value());
    QCOMPARE(choice->kind, PrinterChoice::Kind::kPdfFile);
    QCOMPARE(choice->name, dir.filePath("new.pdf").toStdString());
    QCOMPARE(choice->paper, Paper::kLetter);
    QCOMPARE(choice->orientation, Orientation::kLandscape);
    // Choosing the file creates nothing yet.
    QVERIFY(!QFile::exists(dir.filePath("new.pdf")));
  }

  void OpenDialogRemembersTypeAndFirstPath() {
    auto fake = std::make_unique<FakeOpenDialog>();
    // Taken before the pointer is moved. ListingOpenDialog then owns the fake, and the reference
    // stays good as long as that object lives.
    FakeOpenDialog& dialogs = *fake;
    ListingOpenDialog open(std::move(fake));
    const QStringList filters = OpenFileFilters();

    // The files are out of alphabetical order on purpose: the path remembered must be the first
    // picked, "/src/b.prg", not the first by name.
    dialogs.answers.push_back(OpenFileResult{{"/src/b.prg", "/src/a.prg"}, filters[0]});
    QVERIFY(open.Execute(nullptr));
    QCOMPARE(open.Files(), (FileList{"/src/b.prg", "/src/a.prg"}));
    QCOMPARE(dialogs.requests.at(0).name_filters, filters);
    // Nothing has been remembered at the first run, so the request carries the entry at
    // kInitialFilterIndex, which is 1, and an empty file name.
    QCOMPARE(dialogs.requests.at(0).selected_filter, filters[1]);
    QCOMPARE(dialogs.requests.at(0).file_name, QString());

    // Cancel: the list is emptied, nothing else changes.
    dialogs.answers.push_back(std::nullopt);
    QVERIFY(!open.Execute(nullptr));
    QVERIFY(open.Files().empty());
    // This request was built before the cancel, so it shows what the first OK left: the type moved
    // from entry 1 to entry 0.
    QCOMPARE(dialogs.requests.at(1).selected_filter, filters[0]);
    QCOMPARE(dialogs.requests.at(1).file_name, QStringLiteral("/src/b.prg"));

    dialogs.answers.push_back(OpenFileResult{{"/x/u.pas"}, filters[3]});
    QVERIFY(open.Execute(nullptr));
    // The fourth run exists to expose what the third one stored; its own answer is a cancel, which
    // leaves FilterIndex() at 3.
    dialogs.answers.push_back(std::nullopt);
    QVERIFY(!open.Execute(nullptr));
    QCOMPARE(dialogs.requests.at(3).selected_filter, filters[3]);
    QCOMPARE(dialogs.requests.at(3).file_name, QStringLiteral("/x/u.pas"));
    QCOMPARE(open.FilterIndex(), 3);
  }

  // Works on a plain QPrintDialog, without the Listing tab, so that what is checked comes from
  // StripPrintDialog alone.
  void PrintDialogOffersNoPagesOrCopies() {
    QPrinter printer;
    QPrintDialog dialog(&printer);
    StripPrintDialog(dialog);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.testOption(QAbstractPrintDialog::PrintPageRange));
    QVERIFY(!dialog.testOption(QAbstractPrintDialog::PrintCollateCopies));
    QVERIFY(!dialog.testOption(QAbstractPrintDialog::PrintSelection));
    QVERIFY(!dialog.testOption(QAbstractPrintDialog::PrintCurrentPage));
    QVERIFY(dialog.testOption(QAbstractPrintDialog::PrintToFile));
    // No way to reach the copies, collation, range or page-set widgets.
    for (const char* name : {"copies", "collate", "reverse", "printRange",
                             "pagesRadioButton", "pageSetCombo", "printAll"}) {
      auto* widget = dialog.findChild<QWidget*>(QString::fromLatin1(name));
      // A widget that this Qt build does not have counts as unreachable. isVisibleTo also takes
      // hidden parents into account, so a widget on a removed or hidden page passes as well.
      if (widget != nullptr) QVERIFY2(!widget->isVisibleTo(&dialog), name);
    }
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
      if (button->text().contains(QStringLiteral("Options"))) {
        QVERIFY(!button->isVisibleTo(&dialog));
      }
    }
    // It chooses a printer; it does not print.
    auto* box = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(box != nullptr);
    // Collects the texts of the accepting buttons, so the comparison also fails if a second one
    // appears beside "OK".
    QStringList accept_texts;
    for (QAbstractButton* button : box->buttons()) {
      if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
        accept_texts << button->text();
    }
    QCOMPARE(accept_texts, QStringList{"OK"});
    // The destinations stay: at least "Print to File (PDF)".
    auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
    QVERIFY(printers != nullptr);
    QVERIFY(printers->isVisibleTo(&dialog));
    QVERIFY(printers->count() >= 1);
  }

  void SetupCancelChangesNothing() {
    // Kept as a raw pointer to compare with Printer() afterwards: the same address means that the
    // cancel did not swap the device. The counter does the same for the maker, which must not be
    // called.
    auto* recording = InstallRecordingPrinter();
    auto fake = std::make_unique<FakeSetupDialog>();
    FakeSetupDialog& dialogs = *fake;
    int made = 0;
    ListingPrinterSetup setup(std::move(fake), [&](const PrinterChoice&) {
      ++made;
      return std::make_unique<RecordingDevice>();
    });
    setup.Execute(nullptr);
    QCOMPARE(made, 0);
    QCOMPARE(&Printer(), static_cast<PrinterDevice*>(recording));
    QCOMPARE(dialogs.shown.size(), size_t{1});
    // Before a first confirmation the dialog gets a queue with an empty name, which stands for the
    // default destination.
    QCOMPARE(dialogs.shown[0].kind, PrinterChoice::Kind::kCupsQueue);
    QCOMPARE(dialogs.shown[0].name, std::string());
  }

  void SetupOpensWithoutAnyPrinter() {
    // A PDF file is always a destination, so no printer is no reason to stay shut.
    SetPrinterFactory(nullptr);
    ReplacePrinter(nullptr);
    auto fake = std::make_unique<FakeSetupDialog>();
    FakeSetupDialog& dialogs = *fake;
    PrinterChoice chosen;
    chosen.kind = PrinterChoice::Kind::kPdfFile;
    chosen.name = "/nowhere/x.pdf";
    dialogs.answer = chosen;
    ListingPrinterSetup setup(std::move(fake), [](const PrinterChoice&) {
      return std::make_unique<RecordingDevice>();
    });
    setup.Execute(nullptr);
    QCOMPARE(dialogs.shown.size(), size_t{1});
    QCOMPARE(dialogs.shown[0].orientation, Orientation::kPortrait);
    // The confirmed choice fills the empty slot, so from here on Printer() works again.
    QVERIFY(dynamic_cast<RecordingDevice*>(&Printer()) != nullptr);
  }

  void SetupOkReplacesPrinter() {
    auto* old_device = new RecordingDevice;
    // Set before the device goes into the slot. It differs from the stored choice, which is still
    // portrait, so the dialog can have got landscape from the device alone.
    old_device->SetOrientation(Orientation::kLandscape);
    ReplacePrinter(std::unique_ptr<PrinterDevice>(old_device));
    auto fake = std::make_unique<FakeSetupDialog>();
    FakeSetupDialog& dialogs = *fake;
    PrinterChoice chosen;
    chosen.kind = PrinterChoice::Kind::kPdfFile;
    chosen.name = "/tmp/out.pdf";
    chosen.paper = Paper::kLetter;
    chosen.orientation = Orientation::kPortrait;
    dialogs.answer = chosen;
    std::vector<PrinterChoice> made;
    RecordingDevice* new_device = nullptr;
    // Records the choice it was given and the address of the device it made. Ownership passes to
    // the setup and then to the slot, which keeps new_device usable below.
    ListingPrinterSetup setup(std::move(fake), [&](const PrinterChoice& choice) {
      made.push_back(choice);
      auto device = std::make_unique<RecordingDevice>();
      new_device = device.get();
      return device;
    });
    setup.Execute(nullptr);
    // The dialog showed the orientation the printer had.
    QCOMPARE(dialogs.shown.at(0).orientation, Orientation::kLandscape);
    QCOMPARE(made, std::vector<PrinterChoice>{chosen});
    QCOMPARE(&Printer(), static_cast<PrinterDevice*>(new_device));
    // The orientation is the sole call on the new device: confirming a destination neither opens a
    // document nor prints.
    QCOMPARE(new_device->Calls(), std::vector<std::string>{"orientation portrait"});
    QCOMPARE(setup.Current(), chosen);
    // The next run of the dialog starts from the confirmed destination.
    dialogs.answer.reset();
    setup.Execute(nullptr);
    QCOMPARE(dialogs.shown.at(1).name, std::string("/tmp/out.pdf"));
    QCOMPARE(dialogs.shown.at(1).kind, PrinterChoice::Kind::kPdfFile);
  }

  void SetupWithDocumentOpenFails() {
    auto* busy = InstallRecordingPrinter();
    // An open document makes the printer irreplaceable. The dialog still runs and a new device is
    // made, but the swap raises and the old device stays.
    busy->BeginDoc();
    auto fake = std::make_unique<FakeSetupDialog>();
    fake->answer = PrinterChoice{};
    ListingPrinterSetup setup(std::move(fake), [](const PrinterChoice&) {
      return std::make_unique<RecordingDevice>();
    });
    QCOMPARE_THROW_MSG(setup.Execute(nullptr), EPrinter, "Printing in progress");
    QCOMPARE(&Printer(), static_cast<PrinterDevice*>(busy));
    QVERIFY(busy->Printing());
    // The constructor replaces the default paper by DefaultPaper(), so the expected value has to
    // do so too. It being equal shows that the choice is stored after the swap, not before.
    PrinterChoice untouched;
    untouched.paper = DefaultPaper();
    QCOMPARE(setup.Current(), untouched);
    // Closes the document so that the process-wide printer is not left busy.
    busy->Abort();
  }

  void ChosenPrinterIsPdfOfChosenPaper() {
    // A PDF destination writes nothing until a document ends.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath("out.pdf").toStdString();
    PrinterChoice pdf{PrinterChoice::Kind::kPdfFile, path, Paper::kLetter,
                      Orientation::kPortrait,        "",   {}};
    auto letter = MakeChosenPrinter(pdf);
    QVERIFY(letter != nullptr);
    letter->SetOrientation(Orientation::kPortrait);
    // 8.5 * 600 = 5100 exactly. A4 gives 210 / 25.4 * 600 = 4960.6, which is why that check allows
    // a difference of 1.
    QCOMPARE(letter->PhysicalPageSize().x, 5100);  // 8.5 in at 600 dpi
    pdf.paper = Paper::kA4;
    auto a4 = MakeChosenPrinter(pdf);
    a4->SetOrientation(Orientation::kPortrait);
    QVERIFY(std::abs(a4->PhysicalPageSize().x - 4961) <= 1);  // 210 mm
    QVERIFY(!QFile::exists(QString::fromStdString(path)));
  }

  // Page 0 stands for a file whose first page has not come yet, so its text has no page line. The
  // wording before the colon depends on the duplex mode, and just by hand does it tell the two
  // sides apart.
  void ProgressTextNamesFileAndPage_data() {
    QTest::addColumn<bool>("first");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("duplex");
    QTest::addColumn<QString>("text");
    const int manual = static_cast<int>(DuplexMode::kManual);
    QTest::newRow("before first page")
        << true << 0 << manual << "First side: file 2 of 3\nb.pas";
    QTest::newRow("first side")
        << true << 5 << manual << "First side: file 2 of 3\nb.pas\npage 5";
    QTest::newRow("second side")
        << false << 4 << manual << "Second side: file 2 of 3\nb.pas\npage 4";
    QTest::newRow("auto") << true << 4 << static_cast<int>(DuplexMode::kAuto)
                          << "Both sides, by the printer: file 2 of 3\nb.pas\npage 4";
    QTest::newRow("off") << true << 4 << static_cast<int>(DuplexMode::kOff)
                         << "One side: file 2 of 3\nb.pas\npage 4";
  }
  void ProgressTextNamesFileAndPage() {
    QFETCH(bool, first);
    QFETCH(int, page);
    QFETCH(int, duplex);
    QFETCH(QString, text);
    // The index counts from 0, so 1 of 3 is shown as "file 2 of 3". The folder is dropped from the
    // path, leaving "b.pas".
    PrintProgress progress{1,     3,    "/src/b.pas",
                           first, page, static_cast<DuplexMode>(duplex)};
    QCOMPARE(ProgressText(progress), text);
  }

  // Files that cannot be measured share each pass out equally; by hand the
  // first side fills the bar's first half.
  void ProgressBarIsSharedOutByPassesAndFiles_data() {
    QTest::addColumn<int>("duplex");
    QTest::addColumn<bool>("first");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    const int manual = static_cast<int>(DuplexMode::kManual);
    const int automatic = static_cast<int>(DuplexMode::kAuto);
    QTest::newRow("one pass, first file") << automatic << true << 0 << 0;
    QTest::newRow("one pass, second file") << automatic << true << 1 << 500;
    QTest::newRow("by hand, first side, second file") << manual << true << 1 << 250;
    QTest::newRow("by hand, second side, first file") << manual << false << 0 << 500;
    QTest::newRow("by hand, second side, second file") << manual << false << 1 << 750;
  }
  void ProgressBarIsSharedOutByPassesAndFiles() {
    QFETCH(int, duplex);
    QFETCH(bool, first);
    QFETCH(int, index);
    QFETCH(int, value);
    FakeBoxes boxes;
    WindowPrintObserver observer(
        nullptr, boxes, [] { return false; }, "lp");
    QCOMPARE(observer.Dialog().maximum(), 0);  // busy before the first report
    const auto mode = static_cast<DuplexMode>(duplex);
    // The report of the first file comes first, as in a run, and takes the bar out of its busy
    // state. The next report sets the value that is compared.
    QVERIFY(observer.Progress(PrintProgress{0, 2, "/never/a.pas", true, 0, mode}));
    QVERIFY(observer.Progress(PrintProgress{index, 2, "/never/b.pas", first, 0, mode}));
    QCOMPARE(observer.Dialog().maximum(), WindowPrintObserver::kBarMaximum);
    QCOMPARE(observer.Dialog().value(), value);
    observer.Finished();
    QCOMPARE(observer.Dialog().value(), WindowPrintObserver::kBarMaximum);
  }

  void ProgressCancelDiscards() {
    FakeBoxes boxes;
    WindowPrintObserver observer(
        nullptr, boxes, [] { return false; }, "lp");
    QVERIFY(observer.Dialog().isVisible());
    QCOMPARE(observer.Dialog().windowModality(), Qt::ApplicationModal);
    QCOMPARE(observer.Dialog().labelText(),
             QStringLiteral("Printing on lp\nPreparing the printer"));
    QVERIFY(observer.Progress(PrintProgress{0, 2, "/a.pas", true, 1}));
    QCOMPARE(observer.Dialog().labelText(),
             QStringLiteral("Printing on lp\nFirst side: file 1 of 2\na.pas\npage 1"));
    // A file without a count of lines creeps on with its pages.
    QCOMPARE(observer.Dialog().value(), 28);
    QVERIFY(observer.Progress(PrintProgress{1, 2, "/b.pas", false, 2}));
    QCOMPARE(observer.Dialog().value(), 800);
    observer.Dialog().cancel();
    // After the cancel, Progress answers false to stop the run, and the second-side question is
    // answered with false without a box being shown.
    QVERIFY(!observer.Progress(PrintProgress{1, 2, "/b.pas", false, 3}));
    QVERIFY(!observer.ConfirmSecondSide(SecondSideRequest{1, 1}));
    QCOMPARE(boxes.prompts, 0);
  }

  // A note of the run (a text form printed as stored) stays under the progress
  // text while the following files print.
  void NoteStaysUnderTheProgress() {
    FakeBoxes boxes;
    WindowPrintObserver observer(
        nullptr, boxes, [] { return false; }, "lp");
    QVERIFY(observer.Progress(PrintProgress{0, 2, "/u.dfm", true, 1, DuplexMode::kOff}));
    const QString note = QStringLiteral("/u.dfm: a text form, printed as stored");
    observer.Note(note.toStdString());
    QCOMPARE(observer.Dialog().labelText(),
             "Printing on lp\nOne side: file 1 of 2\nu.dfm\npage 1\n\n" + note);
    QVERIFY(observer.Progress(PrintProgress{1, 2, "/b.pas", true, 1, DuplexMode::kOff}));
    QCOMPARE(observer.Dialog().labelText(),
             "Printing on lp\nOne side: file 2 of 2\nb.pas\npage 1\n\n" + note);
  }

  // In the last row the fake box would say OK, but a pending quit wins: no prompt is shown and the
  // run gets false.
  void PromptAnswersReachRun_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("quit");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<bool>("result");
    QTest::newRow("ok") << true << false << 1 << true;
    QTest::newRow("cancel") << false << false << 1 << false;
    QTest::newRow("quit pending") << true << true << 0 << false;
  }
  void PromptAnswersReachRun() {
    QFETCH(bool, answer);
    QFETCH(bool, quit);
    QFETCH(int, prompts);
    QFETCH(bool, result);
    FakeBoxes boxes;
    boxes.answer = answer;
    WindowPrintObserver observer(
        nullptr, boxes, [quit] { return quit; }, "lp");
    QCOMPARE(observer.ConfirmSecondSide(SecondSideRequest{4, 7}), result);
    QCOMPARE(boxes.prompts, prompts);
    // The list of requests is empty when no prompt was shown, and back() on an empty list is
    // undefined, hence the condition.
    if (prompts > 0) QCOMPARE(boxes.requests.back(), (SecondSideRequest{4, 7}));
  }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
