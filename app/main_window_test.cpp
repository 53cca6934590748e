// The main window with its dialogs replaced by fakes.

#include "app/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QMessageBox>
#include <QPdfDocument>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <new>
#include <optional>

#include "app/app_icon.h"
#include "app/print_progress.h"
#include "app/settings.h"
#include "app/test_fakes.h"
#include "device/printer_slot.h"
#include "device/recording_device.h"
#include "print/date_stamp.h"
#include "test_support/scoped_env.h"

using namespace vekpage;
using namespace vekpage::test_support;

namespace {

// One recorded call of the print run.
struct RunCall {
  // A copy taken when the run is called, so names that during_run or a later request adds to the
  // dialog's list don't show here.
  FileList files;
  // The same number as options.layout, held separately so that a test about the radio buttons can
  // compare it without building a whole RunOptions.
  int layout = 0;
  RunOptions options;
};

// A printer that has none behind it: every operation fails.
class NoPrinter : public PrinterDevice {
 public:
  // Being noreturn, it lets the overrides below that have a result, such as PageWidth, do without
  // a return statement. The exception carries the text that CancelPrintsNothingEvenWithoutPrinter
  // expects in the error box.
  [[noreturn]] static void Fail() { throw EPrinter(kNoDefaultPrinter); }
  void SetOrientation(Orientation) override { Fail(); }
  Orientation GetOrientation() const override { Fail(); }
  void SetFontSize(int) override { Fail(); }
  void SetFontName(const std::string&) override { Fail(); }
  int FontSize() const override { Fail(); }
  std::string FontName() const override { Fail(); }
  int TextHeight(std::string_view) override { Fail(); }
  int TextWidth(std::string_view) override { Fail(); }
  int PageWidth() override { Fail(); }
  int PageHeight() override { Fail(); }
  DevicePoint PhysicalPageSize() override { Fail(); }
  DevicePoint PrintingOffset() override { Fail(); }
  void SetTitle(const std::string&) override { Fail(); }
  std::string Title() const override { Fail(); }
  void SetSides(Sides) override { Fail(); }
  Sides GetSides() const override { Fail(); }
  // The one operation that answers instead of throwing: BeginDoc fails here, so no document can
  // ever be open and false is the right state.
  bool Printing() const override { return false; }
  void BeginDoc() override { Fail(); }
  void SetTextStyle(const TextStyle&) override { Fail(); }
  TextStyle GetTextStyle() const override { Fail(); }
  void TextOut(int, int, std::string_view) override { Fail(); }
  void DrawCutMark(int, int) override { Fail(); }
  void DrawChangeBar(int, int) override { Fail(); }
  void DrawChangeWedge(int, int) override { Fail(); }
  void NewPage() override { Fail(); }
  void FlushPages() override { Fail(); }
  void EndDoc() override { Fail(); }
  void Abort() override { Fail(); }
};

// A window with fakes, and the fakes.
struct Harness {
  // This and the next two point into objects that the window owns once it is built. They are for
  // scripting answers and reading what was asked, and may be used only as long as the window
  // lives.
  FakeOpenDialog* open = nullptr;
  FakeSetupDialog* setup = nullptr;
  FakeBoxes* boxes = nullptr;
  // Filled by the replaced print run. With `real_run` it stays empty, and a test looks at the
  // recording device instead.
  std::vector<RunCall> runs;
  std::vector<PrinterChoice> made;    // every printer the window had made
  // Null until Setup's OK, or a kept setup at the start, makes the window ask for a printer. It is
  // overwritten by each new one, so a test reads it after the last change of destination.
  RecordingDevice* device = nullptr;  // the last of them, owned by Printer()
  // The window may ask for this list while it is being constructed, to check a remembered queue.
  // That is why the constructor takes it as an argument: a change made after construction comes
  // too late for that check.
  std::vector<std::string> queues;    // what the server lists
  // Called in the middle of a request, after the call has been recorded. It may throw, to play a
  // failing run, or use the window's buttons, to play an impatient user.
  std::function<void(TfrmLumoPage&, PrintObserver&)> during_run;
  QStringList opened;                    // files the desktop was asked to open
  std::vector<PreviewRequest> previews;  // every preview shown
  bool preview_answer = false;           // the preview's Print (true) or Cancel
  // Runs inside the preview call, which is the time to look at the PDF file: it is deleted with
  // the request, so a test can't open it afterwards.
  std::function<void(const PreviewRequest&)> show_preview_check;  // while shown
  // Declared last, so it is destroyed first: the functions given to the window capture `this` and
  // use the members above, which must outlive it. They are also initialised before it, as a kept
  // setup already calls make_printer from the window's constructor.
  std::unique_ptr<TfrmLumoPage> window;

  // With `real_run` the window calls PrintListings itself.
  explicit Harness(bool real_run = false, bool real_boxes = false,
                   std::vector<std::string> listed = {"Office", "Lab"})
      : queues(std::move(listed)) {
    TfrmLumoPage::Seams seams;
    auto open_dialog = std::make_unique<FakeOpenDialog>();
    auto setup_dialog = std::make_unique<FakeSetupDialog>();
    auto message_boxes = std::make_unique<FakeBoxes>();
    // The plain pointers have to be taken before the moves below, which leave these unique_ptrs
    // empty.
    open = open_dialog.get();
    setup = setup_dialog.get();
    boxes = message_boxes.get();
    seams.open_dialog = std::move(open_dialog);
    seams.setup_dialog = std::move(setup_dialog);
    // An empty member makes the window use Qt's own message boxes. A test that asks for them
    // watches the real boxes, as RealPromptAnswersRun does with a timer, and leaves `boxes` alone.
    if (!real_boxes) seams.message_boxes = std::move(message_boxes);
    // Notes the choice and hands out a device that records its calls. The window's real run then
    // draws on that device, so a test can follow a choice from Setup to the drawn page.
    seams.make_printer = [this](const PrinterChoice& choice) {
      made.push_back(choice);
      auto made_device = std::make_unique<RecordingDevice>();
      device = made_device.get();
      return made_device;
    };
    seams.queue_names = [this] { return queues; };
    seams.open_file = [this](const QString& path) { opened.append(path); };
    // Long enough for WrittenPdfIsNamedWithAnOpenButton to look at the box after the request, and
    // short enough for WrittenBoxClosesByItself to wait for its end.
    seams.written_linger_ms = 1000;
    // Only the showing of a preview is replaced. The preview_run member stays empty, so the PDF
    // file is made by the real run even in a harness whose print run is replaced.
    seams.show_preview = [this](QWidget*, const PreviewRequest& request) {
      previews.push_back(request);
      if (show_preview_check) show_preview_check(request);
      return preview_answer;
    };
    if (!real_run) {
      seams.print_run = [this](FileList& files, const RunOptions& options,
                               PrintObserver& observer) {
        // Recorded before during_run gets its turn, so a run that throws counts too:
        // ErrorFromRunIsShown expects two entries, the failed run and the one after it.
        runs.push_back({files, options.layout, options});
        if (during_run) during_run(*window, observer);
        // The window takes this as a completed run, so with a PDF file as destination it goes on
        // to name the file as written, although nothing was put on disk.
        return RunOutcome::kEnded;
      };
    }
    window = std::make_unique<TfrmLumoPage>(std::move(seams));
  }

  // Queues the answer for one opening of the dialog; an opening that finds the queue empty counts
  // as Cancel. `filter` is an index into OpenFileFilters(): 0 is "All Files (*)", and 1, the
  // default here, is the type the dialog starts with.
  void Pick(QStringList files, int filter = 1) {
    open->answers.push_back(OpenFileResult{files, OpenFileFilters().value(filter)});
  }
};

// Cancels every progress dialog right after it is shown.
class CancelOnShow : public QObject {
 public:
  // Installed on the application object, it sees the events of every widget, so the cast picks out
  // the progress dialogs. The result is false in all cases, which lets the event go on to its
  // receiver.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* progress = qobject_cast<QProgressDialog*>(object)) {
        ++shown;
        // Queued, so that the dialog has finished showing when the cancel arrives. A direct call
        // would cancel it from within its own show event.
        QMetaObject::invokeMethod(progress, &QProgressDialog::cancel,
                                  Qt::QueuedConnection);
      }
    }
    return false;
  }
  int shown = 0;
};

// Focus tests need an active window, because QApplication::focusWidget() is null without one. The
// QVERIFY here leaves this helper only: on failure the test is marked as failed but its remaining
// lines still run.
void ShowAndActivate(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  QVERIFY(QTest::qWaitForWindowActive(&window));
}

// Turns design pixels into the pixels of the widget's screen. The vertical resolution scales both
// directions, so on a 144 dpi screen a width of 57 becomes 86 and a height of 25 becomes 38.
QRect Expected(int x, int y, int w, int h, const QWidget& widget) {
  return ScaledRect(QRect(x, y, w, h), widget.screen()->logicalDotsPerInchY());
}

}  // namespace

// A queue chosen in Setup with every Listing choice away from its default.
PrinterChoice ListingQueue() {
  // The highlight mode is not touched here; the tests that are about highlighting set it on the
  // returned value.
  PrinterChoice queue;
  queue.kind = PrinterChoice::Kind::kCupsQueue;
  queue.name = "Office";
  queue.listing.duplex = DuplexMode::kOff;
  queue.listing.tab_size = 4;
  queue.listing.line_numbers = true;
  queue.listing.mark_cut = true;
  queue.listing.changes = "HEAD~1";
  return queue;
}

// Qt Test runs the private slots in the order of their declaration, initTestCase once and init
// before every test and every row of its _data function. Printer() and the date settings are
// shared by the whole process, so what one test puts there is still there for the next. A test
// that prints for real therefore installs its own device or chooses one in Setup first.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QApplication::setApplicationName(QStringLiteral("VekPage"));
    // The settings go to a folder of the test's own, never the user's.
    QVERIFY(config_.isValid());
    // Set in the process environment, so it must happen before the first window is built, as the
    // window looks for its kept setup in the constructor.
    config_home_.emplace("XDG_CONFIG_HOME",
                         QFile::encodeName(config_.path()).toStdString());
    // More than a check of the name: init deletes the file at this path before every test. If the
    // path led outside the temporary folder, this comparison would fail, and Qt Test runs no test
    // after a failed initTestCase.
    QCOMPARE(SettingsFilePath(), config_.filePath("vekpage/vekpage.conf"));
  }

  // Every test starts as on a machine where the window never ran.
  void init() {
    // The result is ignored because removing a file that isn't there reports failure as well. The
    // next line checks what matters, that no setup is left.
    QFile::remove(SettingsFilePath());
    QVERIFY(!QFile::exists(SettingsFilePath()));
  }

  // At 144 dpi the factor is 1.5: 8 becomes 12, 57 becomes 85.5 and is rounded to 86, and 25
  // becomes 37.5 and is rounded to 38. At 192 dpi every value doubles.
  void ScalesFromDesignResolution() {
    QCOMPARE(ScaledRect(QRect(8, 8, 57, 25), 96), QRect(8, 8, 57, 25));
    QCOMPARE(ScaledRect(QRect(8, 8, 57, 25), 144), QRect(12, 12, 86, 38));
    QCOMPARE(ScaledRect(QRect(0, 0, 137, 97), 192), QRect(0, 0, 274, 194));
  }

  void WindowAsStored() {
    Harness h;
    TfrmLumoPage& w = *h.window;
    QCOMPARE(w.objectName(), QStringLiteral("frmLumoPage"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Vek Page"));
    // Compared as a rectangle at the origin, because the position depends on the screen while the
    // size must not.
    QCOMPARE(QRect(QPoint(0, 0), w.size()), Expected(0, 0, 137, 97, w));
    // Fixed size: no sizing border.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QCOMPARE(w.minimumSize(), w.size());
    const Qt::WindowFlags flags = w.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    // This hint tells Qt to use just the title bar parts that are asked for. Without it the close,
    // system menu, minimize and maximize hints could be unset and the buttons appear all the same.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  }

  // The rectangles are in design pixels; the test scales them to the screen. The names are object
  // names, by which findChild looks the controls up.
  void ControlsAsStored_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("btnPrntSetup") << "btnPrntSetup"
                                  << "Setup" << QRect(8, 8, 57, 25);
    QTest::newRow("btnPrint") << "btnPrint"
                              << "Print" << QRect(72, 8, 57, 25);
    QTest::newRow("btnClose") << "btnClose"
                              << "Quit" << QRect(8, 64, 121, 25);
    QTest::newRow("rbtn1") << "rbtn1"
                           << "Pages 1" << QRect(8, 40, 55, 17);
    QTest::newRow("rbtn2") << "rbtn2"
                           << "2" << QRect(70, 40, 25, 17);
    QTest::newRow("rbtn3") << "rbtn3"
                           << "3" << QRect(100, 40, 25, 17);
  }
  // Checks what buttons and radio buttons share, then branches by type.
  void ControlsAsStored() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, rect);
    Harness h;
    auto* control = h.window->findChild<QAbstractButton*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget(), h.window.get());
    QCOMPARE(control->text(), caption);
    // Geometry is relative to the parent, which the comparison above has shown to be the window
    // itself, so the rows can give plain window coordinates.
    QCOMPARE(control->geometry(),
             Expected(rect.x(), rect.y(), rect.width(), rect.height(), *h.window));
    if (auto* radio = qobject_cast<QRadioButton*>(control)) {
      // The caption stands left of the circle.
      QCOMPARE(radio->layoutDirection(), Qt::RightToLeft);
      QVERIFY(radio->autoExclusive());
      // The whole caption fits beside the circle.
      QStyleOptionButton option;
      // Takes the widget's rectangle, font, direction and state into the option, since the style
      // computes the room for the text from these and not from the widget alone.
      option.initFrom(radio);
      option.text = radio->text();
      const QRect text_room =
          radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
      // The room must be at least the caption's width in the widget's own font. The message gives
      // both numbers, as they depend on the fonts and the style of the machine.
      QVERIFY2(text_room.width() >= radio->fontMetrics().horizontalAdvance(caption),
               qPrintable(QStringLiteral("%1 < %2")
                              .arg(text_room.width())
                              .arg(radio->fontMetrics().horizontalAdvance(caption))));
    } else {
      auto* button = qobject_cast<QPushButton*>(control);
      QVERIFY(button != nullptr);
      // With neither property set, no button answers Enter on behalf of another control;
      // EnterPressesFocusedButton relies on this for the radio buttons.
      QVERIFY(!button->isDefault());
      QVERIFY(!button->autoDefault());
    }
    // The font is set on the window and inherited, so a control with a font of its own would stand
    // out here.
    QCOMPARE(control->font(), h.window->font());
  }

  void FontIsArialElevenPixels() {
    Harness h;
    const QFont font = h.window->font();
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    QCOMPARE(font.pixelSize(), 11 * h.window->screen()->logicalDotsPerInchY() / 96);
    QVERIFY(!font.bold());
    QVERIFY(!font.italic());
    // Through fontconfig "Arial" is Arial itself or its metric twin.
    const QFontInfo info(font);
    // QFont holds what was asked for, QFontInfo what the system really supplies, so this is the
    // check that catches a machine that answers with an unrelated font.
    QVERIFY2(info.family() == "Arial" || info.family() == "Liberation Sans",
             qPrintable(info.family()));
    QCOMPARE(info.pixelSize(), font.pixelSize());
  }

  // The focus on Print is part of the start state: it is what lets Enter begin a request at once,
  // as EnterAtStartRunsRequest does.
  void InitialState() {
    Harness h;
    ShowAndActivate(*h.window);
    QVERIFY(h.window->rbtn2()->isChecked());
    QVERIFY(!h.window->rbtn1()->isChecked());
    QVERIFY(!h.window->rbtn3()->isChecked());
    QCOMPARE(h.window->Layout(), 2);
    QCOMPARE(QApplication::focusWidget(), h.window->btnPrint());
  }

  void CentredOnFirstShow() {
    Harness h;
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    const QPoint centre = h.window->screen()->availableGeometry().center();
    const QPoint mine = h.window->frameGeometry().center();
    // Integer centres lose up to half a pixel in each direction, on the screen's side and on the
    // window's. A distance of 2, x and y added up, allows for that and no more.
    QVERIFY2((mine - centre).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(mine.x()).arg(mine.y())));
  }

  void TabOrder() {
    Harness h;
    ShowAndActivate(*h.window);
    TfrmLumoPage& w = *h.window;
    // The full round in order. Print stands at both ends: first as the control focused at the
    // start, then as the one that Tab reaches from Setup by wrapping round.
    const std::vector<QWidget*> forward = {w.btnPrint(), w.btnClose(), w.rbtn2(),
                                           w.btnPrntSetup(), w.btnPrint()};
    for (QWidget* expected : forward) {
      // Applies to the first entry, which has the focus already. Pressing Tab there would move to
      // Quit before anything was compared.
      if (QApplication::focusWidget() == expected) continue;
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), expected);
    }
    // Only the checked radio button is a tab stop, whichever it is.
    w.rbtn3()->setChecked(true);
    w.btnClose()->setFocus();
    QTest::keyClick(w.btnClose(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.rbtn3());
    // Going back from the radio buttons must land on Quit. If the unchecked buttons were tab stops
    // as well, this step would stop at one of them.
    QTest::keyClick(w.rbtn3(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), w.btnClose());
  }

  void ArrowKeysMoveTheCheck() {
    Harness h;
    ShowAndActivate(*h.window);
    TfrmLumoPage& w = *h.window;
    w.rbtn2()->setFocus();
    // An arrow key moves focus and check together, so after one Right from "2" both are on "3" and
    // Layout() follows without a click.
    QTest::keyClick(w.rbtn2(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), w.rbtn3());
    QVERIFY(w.rbtn3()->isChecked());
    QVERIFY(!w.rbtn2()->isChecked());
    QCOMPARE(w.Layout(), 3);
    // Two steps left, 3 to 2 to 1. Each key is sent to the button that holds the focus at that
    // moment, since the first step has moved it.
    QTest::keyClick(w.rbtn3(), Qt::Key_Left);
    QTest::keyClick(w.rbtn2(), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), w.rbtn1());
    QCOMPARE(w.Layout(), 1);
    // The new choice is the one tab stop of the group.
    w.btnClose()->setFocus();
    QTest::keyClick(w.btnClose(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.rbtn1());
  }

  // One row for each kind of focus, because a focused button sees the key before the window does
  // and has to let it through.
  void EscapeCloses_data() {
    QTest::addColumn<QString>("focus");
    QTest::newRow("btnPrint") << "btnPrint";
    QTest::newRow("btnPrntSetup") << "btnPrntSetup";
    QTest::newRow("btnClose") << "btnClose";
    QTest::newRow("rbtn2") << "rbtn2";
  }
  void EscapeCloses() {
    QFETCH(QString, focus);
    Harness h;
    ShowAndActivate(*h.window);
    auto* control = h.window->findChild<QWidget*>(focus);
    control->setFocus();
    QCOMPARE(QApplication::focusWidget(), control);
    // Escape together with Shift, Ctrl or Alt must leave the window open. These come first, as the
    // plain Escape below ends the test's window.
    for (Qt::KeyboardModifier held :
         {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
      QTest::keyClick(control, Qt::Key_Escape, held);
      QVERIFY(h.window->isVisible());
    }
    QTest::keyClick(control, Qt::Key_Escape);
    QVERIFY(!h.window->isVisible());
    // Escape on a focused Print or Setup button must close the window without also pressing the
    // button.
    QVERIFY(h.open->requests.empty());
    QCOMPARE(h.setup->Runs(), 0);
  }

  void QuitCloses() {
    Harness h;
    ShowAndActivate(*h.window);
    QTest::mouseClick(h.window->btnClose(), Qt::LeftButton);
    QVERIFY(!h.window->isVisible());
  }

  // The columns are the number of open-file dialogs, the number of setup dialogs and whether the
  // window is gone. Enter on a radio button does nothing, so all its values are zero or false.
  void EnterPressesFocusedButton_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("opens");
    QTest::addColumn<int>("setups");
    QTest::addColumn<bool>("closed");
    QTest::newRow("btnPrint") << "btnPrint" << 1 << 0 << false;
    QTest::newRow("btnPrntSetup") << "btnPrntSetup" << 0 << 1 << false;
    QTest::newRow("btnClose") << "btnClose" << 0 << 0 << true;
    QTest::newRow("rbtn2") << "rbtn2" << 0 << 0 << false;
    QTest::newRow("rbtn1") << "rbtn1" << 0 << 0 << false;
  }
  void EnterPressesFocusedButton() {
    QFETCH(QString, focus);
    QFETCH(int, opens);
    QFETCH(int, setups);
    QFETCH(bool, closed);
    // Return and the keypad's Enter are different keys to Qt, and the latter carries the keypad
    // modifier. Each gets a new harness, because the Quit row closes the window.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      Harness h;
      ShowAndActivate(*h.window);
      auto* control = h.window->findChild<QWidget*>(focus);
      control->setFocus();
      QCOMPARE(QApplication::focusWidget(), control);
      QTest::keyClick(control, key,
                      key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
      QCOMPARE(int(h.open->requests.size()), opens);
      QCOMPARE(h.setup->Runs(), setups);
      QCOMPARE(!h.window->isVisible(), closed);
      QVERIFY(h.runs.empty());  // every open dialog was cancelled
    }
  }

  void EnterAtStartRunsRequest() {
    Harness h;
    ShowAndActivate(*h.window);
    h.Pick({"/src/unit1.pas"});
    // Sent to whatever has the focus and not to a named button, so the test also covers that a
    // freshly opened window leads to a request with layout 2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(h.open->requests.size(), size_t{1});
    QCOMPARE(h.runs.size(), size_t{1});
    QCOMPARE(h.runs[0].files, FileList{"/src/unit1.pas"});
    QCOMPARE(h.runs[0].layout, 2);
    QVERIFY(h.boxes->errors.isEmpty());
  }

  void CancelPrintsNothingEvenWithoutPrinter_data() {
    QTest::addColumn<bool>("no_object");
    QTest::newRow("printer fails every call") << false;
    QTest::newRow("no printer object can be made") << true;
  }
  void CancelPrintsNothingEvenWithoutPrinter() {
    QFETCH(bool, no_object);
    // The real run on a printer that fails everything, or with none at all
    // (Printer() itself raises): Cancel never gets to it.
    if (no_object) {
      // With no factory and no device, Printer() has nothing to return. Both settings belong to
      // the process and are not put back here, so a later test that needs a printer provides one.
      SetPrinterFactory(nullptr);
      ReplacePrinter(nullptr);
    } else {
      ReplacePrinter(std::make_unique<NoPrinter>());
    }
    // With no kept setup the window makes no printer at its start, so the device installed above
    // is still the current one when the real run asks for it.
    Harness h(/*real_run=*/true);
    h.window->show();
    h.window->btnPrint()->click();
    // Nothing was queued with Pick, so the dialog was opened and cancelled. The count shows that
    // the request got as far as the dialog and stopped there.
    QCOMPARE(h.open->requests.size(), size_t{1});
    QVERIFY(h.boxes->errors.isEmpty());
    QCOMPARE(h.boxes->prompts, 0);
    // With a file picked the same printer brings the error box, and the
    // window goes on.
    h.Pick({"/src/unit1.pas"});
    h.window->btnPrint()->click();
    QCOMPARE(h.boxes->errors,
             QStringList{"There is no default printer currently selected."});
    QVERIFY(h.window->isVisible());
    QVERIFY(!h.window->Printing());
  }

  void CancelLeavesRecordingPrinterUntouched() {
    auto* recording = InstallRecordingPrinter();
    Harness h(/*real_run=*/true);
    h.window->btnPrint()->click();
    // An empty recording means that the window asked the device for nothing before files were
    // picked, not even for its measurements.
    QVERIFY(recording->Calls().empty());
    QVERIFY(h.boxes->errors.isEmpty());
  }

  void CheckedLayoutReachesRun_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("layout");
    QTest::newRow("1") << "rbtn1" << 1;
    QTest::newRow("2") << "rbtn2" << 2;
    QTest::newRow("3") << "rbtn3" << 3;
  }
  // Prints twice without touching the radio buttons in between, so the second run shows that a
  // request doesn't reset the layout.
  void CheckedLayoutReachesRun() {
    QFETCH(QString, radio);
    QFETCH(int, layout);
    Harness h;
    ShowAndActivate(*h.window);
    QTest::mouseClick(h.window->findChild<QRadioButton*>(radio), Qt::LeftButton);
    QCOMPARE(h.window->Layout(), layout);
    h.Pick({"/a/x.prg", "/a/y.prg"});
    h.window->btnPrint()->click();
    h.Pick({"/a/z.prg"});
    h.window->btnPrint()->click();
    QCOMPARE(h.runs.size(), size_t{2});
    QCOMPARE(h.runs[0].files, (FileList{"/a/x.prg", "/a/y.prg"}));
    QCOMPARE(h.runs[0].layout, layout);
    // The layout stays as the user left it.
    QCOMPARE(h.runs[1].files, FileList{"/a/z.prg"});
    QCOMPARE(h.runs[1].layout, layout);
  }

  // The strings are lines of the recording device's log, so they must match its wording exactly.
  // Layouts 2 and 3 share the orientation and differ in font size, and layouts 1 and 2 the other
  // way round.
  void CheckedLayoutReachesPrinter_data() {
    QTest::addColumn<QString>("radio");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<QString>("size");
    QTest::newRow("1") << "rbtn1"
                       << "orientation portrait"
                       << "font size 7";
    QTest::newRow("2") << "rbtn2"
                       << "orientation landscape"
                       << "font size 7";
    QTest::newRow("3") << "rbtn3"
                       << "orientation landscape"
                       << "font size 5";
  }
  void CheckedLayoutReachesPrinter() {
    QFETCH(QString, radio);
    QFETCH(QString, orientation);
    QFETCH(QString, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("listing.prg");
    // Two pages or more in every layout: a second side to ask for.
    WriteFile(file, QByteArray("? 'hello'\r\nreturn\r\n").repeated(150));
    auto* recording = InstallRecordingPrinter();
    Harness h(/*real_run=*/true);
    h.window->show();
    h.window->findChild<QRadioButton*>(radio)->click();
    h.Pick({file});
    // Agrees to the prompt for the second side; otherwise the run would end with an abort and the
    // check for "enddoc" below would fail.
    h.boxes->answer = true;
    h.window->btnPrint()->click();
    QCOMPARE(h.boxes->errors, QStringList{});
    QCOMPARE(h.boxes->prompts, 1);
    const std::vector<std::string>& calls = recording->Calls();
    // Gives the index of the first matching log line, or the length of the log when there is none.
    // So a result below n means the call was made, and comparing two results tells which came
    // first.
    const auto at = [&](const QString& line) {
      return std::find(calls.begin(), calls.end(), line.toStdString()) - calls.begin();
    };
    const auto n = static_cast<std::ptrdiff_t>(calls.size());
    QVERIFY(at(orientation) < n);
    QVERIFY(at(size) < n);
    QVERIFY(at("font name \"Courier New\"") < n);
    QVERIFY(at(orientation) < at(size));
    QVERIFY(at("enddoc") < n);
    QVERIFY(!recording->Printing());
  }

  // The prompt comes after the first sides have been drawn, so Cancel has a started document to
  // discard: the log must hold an abort and no enddoc.
  void CancelAtPromptDiscards() {
    auto* recording = InstallRecordingPrinter();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("a.txt");
    WriteFile(file, QByteArray("line\r\n").repeated(300));  // a second side to ask for
    Harness h(/*real_run=*/true);
    h.Pick({file});
    h.boxes->answer = false;
    h.window->btnPrint()->click();
    QCOMPARE(h.boxes->prompts, 1);
    QVERIFY(h.boxes->errors.isEmpty());
    const auto& calls = recording->Calls();
    QVERIFY(std::find(calls.begin(), calls.end(), "abort") != calls.end());
    QVERIFY(std::find(calls.begin(), calls.end(), "enddoc") == calls.end());
  }

  // Esc and closing the box must count as Cancel, so three of the four rows end in an abort.
  void RealPromptAnswersRun_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("last");
    QTest::newRow("ok") << "ok"
                        << "enddoc";
    QTest::newRow("cancel") << "cancel"
                            << "abort";
    QTest::newRow("esc") << "esc"
                         << "abort";
    QTest::newRow("close") << "close"
                           << "abort";
  }
  void RealPromptAnswersRun() {
    QFETCH(QString, how);
    QFETCH(QString, last);
    auto* recording = InstallRecordingPrinter();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("a.prg");
    // A second side to ask for.
    WriteFile(file, QByteArray("line 1\r\nline 2\r\n").repeated(150));
    Harness h(/*real_run=*/true, /*real_boxes=*/true);
    h.window->show();
    h.Pick({file});
    // Answers the real prompt once it is up, and notes any other box.
    int prompts = 0;
    // Tells whether the prompt's parent is the progress dialog. That dialog is modal, and a prompt
    // belonging to the main window could end up behind it.
    bool over_progress = false;
    QStringList others;
    QTimer answer;
    answer.setInterval(5);
    // The click on Print returns when the whole request is over, and the prompt runs an event loop
    // of its own inside it. A timer is what still gets its turn there, so it has to be started
    // before the click.
    connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Until the prompt is up, the active modal widget is the progress dialog or none. The cast
      // then gives null, and the next tick looks again.
      if (box == nullptr || !box->isVisible()) return;
      if (box->windowTitle() != QStringLiteral("Confirm")) {
        others.append(box->text());
        // Closes an unexpected box, such as an error, so that the test fails on the comparison of
        // `others` instead of waiting for an answer for good.
        box->reject();
        return;
      }
      ++prompts;
      over_progress = qobject_cast<QProgressDialog*>(box->parentWidget()) != nullptr;
      if (how == "ok") {
        QTest::keyClick(box, Qt::Key_Return);
      } else if (how == "cancel") {
        box->button(QMessageBox::Cancel)->click();
      } else if (how == "esc") {
        QTest::keyClick(box, Qt::Key_Escape);
      } else {
        box->close();
      }
    });
    answer.start();
    h.window->btnPrint()->click();
    answer.stop();
    QCOMPARE(others, QStringList{});
    QCOMPARE(prompts, 1);
    QVERIFY(over_progress);
    QVERIFY(!recording->Calls().empty());
    // The last call decides what becomes of the document: enddoc hands it over, abort drops it.
    QCOMPARE(recording->Calls().back(), last.toStdString());
    QVERIFY(!recording->Printing());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void ProgressCancelDiscardsRealRun() {
    auto* recording = InstallRecordingPrinter();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("long.prg");
    WriteFile(file, QByteArray("? 'a line of a long listing'\r\n").repeated(1000));
    Harness h(/*real_run=*/true);
    h.window->show();
    h.Pick({file});
    // Presses the progress dialog's Cancel as soon as it is up.
    CancelOnShow cancel;
    // Installed just around the click, so that the dialogs of this one request are cancelled and
    // counted.
    qApp->installEventFilter(&cancel);
    h.window->btnPrint()->click();
    qApp->removeEventFilter(&cancel);
    QCOMPARE(cancel.shown, 1);
    // A cancelled run must not go on to ask for the sheets to be put back, and a cancel by the
    // user is no error, so neither kind of box may appear.
    QCOMPARE(h.boxes->prompts, 0);
    QVERIFY(h.boxes->errors.isEmpty());
    QCOMPARE(recording->Calls().back(), std::string("abort"));
    // Stopped at the first report, before any line was drawn.
    QVERIFY2(recording->Drawing().find("text ") == std::string::npos,
             recording->Drawing().c_str());
    QVERIFY(!recording->Printing());
  }

  // Three requests: files picked with another file type, a queued Cancel, then an opening with no
  // answer queued, which is a Cancel too. What is remembered after the first must come back
  // unchanged in both others.
  void RemembersFileTypeAndName() {
    Harness h;
    const QStringList filters = OpenFileFilters();
    h.Pick({"/src/first.pas", "/src/second.pas"}, /*filter=*/0);
    h.window->btnPrint()->click();
    h.open->answers.push_back(std::nullopt);
    h.window->btnPrint()->click();
    h.window->btnPrint()->click();
    QCOMPARE(h.open->requests.size(), size_t{3});
    QCOMPARE(h.open->requests[0].name_filters, filters);
    QCOMPARE(h.open->requests[0].selected_filter,
             QStringLiteral("My Delphi (*.pas *.dpr *.inc *.nvc)"));
    QCOMPARE(h.open->requests[0].file_name, QString());
    QCOMPARE(h.open->requests[1].selected_filter, QStringLiteral("All Files (*)"));
    QCOMPARE(h.open->requests[1].file_name, QStringLiteral("/src/first.pas"));
    // A Cancel in between changed nothing.
    QCOMPARE(h.open->requests[2].selected_filter, QStringLiteral("All Files (*)"));
    QCOMPARE(h.open->requests[2].file_name, QStringLiteral("/src/first.pas"));
    QCOMPARE(h.runs.size(), size_t{1});
  }

  void RunListIsTheDialogsList() {
    Harness h;
    // The run receives its list by reference and may add names to it. The lambda plays this part
    // by adding a form to its unit.
    h.during_run = [](TfrmLumoPage& w, PrintObserver&) {
      // The run appends to the dialog's own list.
      w.dlgOpen().Files().push_back("/src/u.DFM");
    };
    h.Pick({"/src/u.pas"});
    h.window->btnPrint()->click();
    QCOMPARE(h.window->dlgOpen().Files(), (FileList{"/src/u.pas", "/src/u.DFM"}));
    // The next opening empties it, even when cancelled.
    h.window->btnPrint()->click();
    QVERIFY(h.window->dlgOpen().Files().empty());
  }

  // The box shows a sentence: a message without an end mark gets a full stop, and one that already
  // ends in a full stop or an exclamation mark stays as it is.
  void ErrorFromRunIsShown_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("added") << "File not found"
                           << "File not found.";
    QTest::newRow("kept") << "Cannot open file x."
                          << "Cannot open file x.";
    QTest::newRow("bang") << "Stop!"
                          << "Stop!";
  }
  void ErrorFromRunIsShown() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    Harness h;
    h.window->show();
    const std::string text = message.toStdString();
    // Thrown from inside the print run, so it passes through the whole request. The text is
    // captured by value and doesn't depend on the test's variables.
    h.during_run = [text](TfrmLumoPage&, PrintObserver&) {
      throw std::runtime_error(text);
    };
    h.Pick({"/src/a.pas"});
    h.window->btnPrint()->click();
    QCOMPARE(h.boxes->errors, QStringList{shown});
    QVERIFY(h.window->isVisible());
    // The program goes on: the next request runs.
    h.during_run = nullptr;
    h.Pick({"/src/b.pas"});
    h.window->btnPrint()->click();
    QCOMPARE(h.runs.size(), size_t{2});
    QCOMPARE(h.boxes->errors.size(), 1);
  }

  // A run that truly runs out of memory says so in words, not as the
  // library's name for the failure; the program goes on.
  void OutOfMemoryIsSaidInWords() {
    Harness h;
    h.window->show();
    // Its what() is a technical name chosen by the library, so the window has to recognise the
    // type and can't just show the text.
    h.during_run = [](TfrmLumoPage&, PrintObserver&) { throw std::bad_alloc(); };
    h.Pick({"/src/a.pas"});
    h.window->btnPrint()->click();
    QCOMPARE(h.boxes->errors, QStringList{"Out of memory."});
    QVERIFY(h.window->isVisible());
    h.during_run = nullptr;
    h.Pick({"/src/b.pas"});
    h.window->btnPrint()->click();
    QCOMPARE(h.runs.size(), size_t{2});
    QCOMPARE(h.boxes->errors.size(), 1);
  }

  void FileThatCannotBeOpenedIsShownBeforeAnyPage() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath("good.prg");
    WriteFile(good, "? 'hello'\r\n");
    const QString missing = dir.filePath("missing.prg");
    auto* recording = InstallRecordingPrinter();
    Harness h(/*real_run=*/true);
    h.window->show();
    // The good file comes first on purpose: a run that opened each file only when its turn came
    // would have begun the document before it reached the missing one.
    h.Pick({good, missing});
    h.window->btnPrint()->click();
    QCOMPARE(h.boxes->errors,
             QStringList{"Cannot open file " + missing + ": No such file or directory."});
    QCOMPARE(h.boxes->prompts, 0);
    // rfind with position 0 tests whether the call starts with the word, whatever arguments the
    // log puts after it.
    for (const std::string& call : recording->Calls()) {
      QVERIFY2(call.rfind("begindoc", 0) != 0, call.c_str());
    }
  }

  // A broken form among good files: the converter's own words in the box,
  // the file on the line after them, and no page begun.
  void BrokenFormIsNamedOnTheBoxsSecondLine() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString good = dir.filePath("good.prg");
    WriteFile(good, "? 'hello'\r\n");
    const QString unit = dir.filePath("Unit1.pas");
    WriteFile(unit, "unit Unit1;\r\n");
    const QString form = dir.filePath("Unit1.DFM");
    WriteFile(form, "neither text nor a form\r\n");
    auto* recording = InstallRecordingPrinter();
    Harness h(/*real_run=*/true);
    h.window->show();
    // The form itself is not picked. The run finds it beside the unit, by the unit's name, and
    // fails on its contents.
    h.Pick({good, unit});
    h.window->btnPrint()->click();
    QCOMPARE(h.boxes->errors, QStringList{"Invalid stream format.\n" + form});
    QCOMPARE(h.boxes->prompts, 0);
    for (const std::string& call : recording->Calls()) {
      QVERIFY2(call.rfind("begindoc", 0) != 0, call.c_str());
    }
  }

  void PdfFileThatIsAnInputIsRefused() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("a.prg");
    WriteFile(file, "? 'hello'\r\n");
    InstallRecordingPrinter();
    Harness h;
    h.window->show();
    PrinterChoice pdf;
    pdf.kind = PrinterChoice::Kind::kPdfFile;
    pdf.name = file.toStdString();
    // Setup takes this choice without complaint, as no input files are known at that point. The
    // conflict shows when files are picked.
    h.setup->answer = pdf;
    h.window->btnPrntSetup()->click();
    QVERIFY(h.boxes->errors.isEmpty());
    h.Pick({file});
    h.window->btnPrint()->click();
    QCOMPARE(h.boxes->errors,
             QStringList{"the output " + file + " is also an input of the run."});
    // The refusal comes before the print run is called, so the file that is both input and output
    // is not opened for writing.
    QVERIFY(h.runs.empty());
    // Another file for the PDF lets the run go.
    pdf.name = dir.filePath("out.pdf").toStdString();
    h.setup->answer = pdf;
    h.window->btnPrntSetup()->click();
    h.Pick({file});
    h.window->btnPrint()->click();
    QCOMPARE(h.runs.size(), size_t{1});
  }

  void SetupWithDocumentOpenShowsPrintingInProgress() {
    auto* busy = InstallRecordingPrinter();
    // Opens a document behind the window's back. Replacing the printer now would destroy a device
    // in use, so Setup's OK must end in an error and keep the old one.
    busy->BeginDoc();
    Harness h;
    h.window->show();
    h.setup->answer = PrinterChoice{};
    h.window->btnPrntSetup()->click();
    QCOMPARE(h.setup->Runs(), 1);
    QCOMPARE(h.boxes->errors, QStringList{"Printing in progress."});
    QCOMPARE(&Printer(), static_cast<PrinterDevice*>(busy));
    // The pointer is still good here, because the comparison above has shown that the device was
    // not replaced.
    busy->Abort();
    // With the document gone, the same choice replaces the printer.
    h.window->btnPrntSetup()->click();
    QCOMPARE(h.boxes->errors.size(), 1);
    QVERIFY(&Printer() != static_cast<PrinterDevice*>(busy));
  }

  void SetupCancelChangesNothing() {
    auto* recording = InstallRecordingPrinter();
    Harness h;
    h.window->btnPrntSetup()->click();
    QCOMPARE(h.setup->Runs(), 1);
    QCOMPARE(&Printer(), static_cast<PrinterDevice*>(recording));
    QVERIFY(h.boxes->errors.isEmpty());
  }

  void RunHoldsOffSecondRequest() {
    Harness h;
    h.window->show();
    // The lambda acts while the request is in progress. A failed QVERIFY in it leaves the lambda
    // alone, but still marks the test as failed.
    h.during_run = [&h](TfrmLumoPage& w, PrintObserver&) {
      QVERIFY(w.Printing());
      // A modal progress dialog stands over the window.
      QWidget* modal = QApplication::activeModalWidget();
      QVERIFY(modal != nullptr);
      QVERIFY(modal != &w);
      // Gives a second request an answer to work with. If the window let it through, it would show
      // as a second dialog, a second run and another file list.
      h.Pick({"/src/other.pas"});
      // click() acts on the button directly and isn't held up by the modal dialog as a mouse click
      // would be, so the window itself has to turn the request away.
      w.btnPrint()->click();
      w.btnPrntSetup()->click();
    };
    h.Pick({"/src/a.pas"});
    h.window->btnPrint()->click();
    QCOMPARE(h.open->requests.size(), size_t{1});
    QCOMPARE(h.setup->Runs(), 0);
    QCOMPARE(h.runs.size(), size_t{1});
    QCOMPARE(h.window->dlgOpen().Files(), FileList{"/src/a.pas"});
    QVERIFY(!h.window->Printing());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void QuitDuringRunWaitsAndCancelsPrompt() {
    Harness h;
    h.window->show();
    // Starts as true so that the false checked below must have come from ConfirmSecondSide.
    bool answer = true;
    bool visible_during_run = false;
    h.during_run = [&](TfrmLumoPage& w, PrintObserver& observer) {
      // The close is put off: the window stays visible while the run needs it, remembers the wish
      // to quit, answers the coming prompt with Cancel by itself, and closes once the request has
      // returned.
      w.close();
      visible_during_run = w.isVisible();
      answer = observer.ConfirmSecondSide(SecondSideRequest{1, 1});
    };
    h.Pick({"/src/a.pas"});
    h.window->btnPrint()->click();
    QVERIFY(visible_during_run);
    QVERIFY(!answer);
    QCOMPARE(h.boxes->prompts, 0);
    QVERIFY(!h.window->isVisible());
  }

  // The counterpart of the test above: without a wish to quit the same question reaches the box,
  // and the box's answer reaches the run.
  void PromptOutsideQuitIsAsked() {
    Harness h;
    bool answer = false;
    h.during_run = [&](TfrmLumoPage&, PrintObserver& observer) {
      answer = observer.ConfirmSecondSide(SecondSideRequest{1, 1});
    };
    h.Pick({"/src/a.pas"});
    h.window->btnPrint()->click();
    QVERIFY(answer);
    QCOMPARE(h.boxes->prompts, 1);
  }

  void ListingChoicesReachTheRun() {
    Harness h;
    PrinterChoice queue = ListingQueue();
    queue.listing.highlight = HighlightMode::kAuto;
    h.setup->answer = queue;
    h.window->btnPrntSetup()->click();
    h.window->rbtn1()->click();
    h.Pick({"/a/x.c"});
    h.window->btnPrint()->click();
    QCOMPARE(h.runs.size(), size_t{1});
    // The whole set of options is compared, not single fields, so the run must get exactly the
    // tab's choices plus the number of the checked radio button.
    RunOptions expected = queue.listing;
    expected.layout = 1;
    QCOMPARE(h.runs[0].options, expected);

    // A PDF file is written in reading order, whatever the tab said of a
    // printer's sides.
    PrinterChoice file = queue;
    file.kind = PrinterChoice::Kind::kPdfFile;
    file.name = "/tmp/x.pdf";
    file.listing.duplex = DuplexMode::kManual;
    h.setup->answer = file;
    h.window->btnPrntSetup()->click();
    h.Pick({"/a/x.c"});
    h.window->btnPrint()->click();
    QCOMPARE(h.runs.size(), size_t{2});
    // By hand has become kAuto, as there are no sheets to turn for a file, while the tab size
    // shows that the other choices pass through unchanged.
    QCOMPARE(h.runs[1].options.duplex, DuplexMode::kAuto);
    QCOMPARE(h.runs[1].options.tab_size, 4);
  }

  // The tab's choices as the printer sees them: the window's real run lays
  // out a tab to the tab size, a numbered gutter, a cut mark and the
  // highlighter's bold keyword.
  void ListingChoicesReachThePrintedPage() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath("x.c");
    // The first line tests the tab, the second is 4 + 300 + 2 = 306 characters long, too wide for
    // its column, and begins with a keyword for the highlighter.
    WriteFile(file, "a\tb\nint " + QByteArray("x, ").repeated(100) + "y;\n");
    Harness h(/*real_run=*/true);
    PrinterChoice queue = ListingQueue();
    queue.listing.highlight = HighlightMode::kLanguage;
    queue.listing.language = "c";
    h.setup->answer = queue;
    h.window->btnPrntSetup()->click();
    QVERIFY(h.device != nullptr);
    h.Pick({file});
    h.window->btnPrint()->click();
    QCOMPARE(h.boxes->errors, QStringList{});
    const QString drawing = QString::fromStdString(h.device->Drawing());
    // With a tab size of 4, "a" fills column 0 and the tab leads to column 4, which makes three
    // spaces before "b". The line numbers below stand right-aligned in four places.
    QVERIFY2(drawing.contains("\"a   b\""), qPrintable(drawing));
    QVERIFY2(drawing.contains("\"   1\""), qPrintable(drawing));
    QVERIFY2(drawing.contains("\"   2\""), qPrintable(drawing));
    QVERIFY2(drawing.contains("\nmark "), qPrintable(drawing));
    QVERIFY2(drawing.contains("\nstyle bold "), qPrintable(drawing));
    QCOMPARE(drawing.count("\nmark "), 1);  // the short line is not cut
    QCOMPARE(h.boxes->prompts, 0);          // one-sided: one pass
  }

  void SetupCancelKeepsTheListingChoices() {
    Harness h;
    PrinterChoice queue;
    queue.listing.tab_size = 2;
    h.setup->answer = queue;
    h.window->btnPrntSetup()->click();
    h.setup->answer = std::nullopt;
    h.window->btnPrntSetup()->click();
    // `shown` holds the choices the dialog was opened with. Its last entry is the second opening,
    // which must propose the tab size accepted in the first.
    QCOMPARE(h.setup->shown.back().listing.tab_size, 2);
    h.Pick({"/a/x.c"});
    h.window->btnPrint()->click();
    QCOMPARE(h.runs.at(0).options.tab_size, 2);
  }

  void DestinationDecidesTheSides_data() {
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<QString>("pages");  // page numbers of the headers, in order
    const int manual = static_cast<int>(DuplexMode::kManual);
    const int off = static_cast<int>(DuplexMode::kOff);
    // A file has no sheets to put back: reading order, never the prompt.
    QTest::newRow("pdf, by hand") << true << manual << 0 << "1 2 3 1 2";
    QTest::newRow("pdf, one-sided") << true << off << 0 << "1 2 3 1 2";
    // By hand, the first pass prints the front sides, pages 1 and 3 of the first file and page 1
    // of the second; after the prompt come the backs, page 2 of each.
    QTest::newRow("queue, by hand") << false << manual << 1 << "1 3 1 2 2";
    QTest::newRow("queue, one-sided") << false << off << 0 << "1 2 3 1 2";
  }
  void DestinationDecidesTheSides() {
    QFETCH(bool, pdf);
    QFETCH(int, chosen);
    QFETCH(int, prompts);
    QFETCH(QString, pages);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A separate device, used for measuring alone, so that the file lengths follow from the
    // layout's real geometry and not from numbers written down here. Layout 2 is the one checked
    // in a new window.
    RecordingDevice measure;
    const ListingGeometry geometry = ComputeListingGeometry(measure, 2);
    // The header takes the first two lines of a page.
    const int lines = geometry.column_count * (geometry.lines_per_page - 2);
    const auto write = [&](const char* name, int count) {
      QByteArray text;
      for (int i = 0; i < count; ++i) text += "line\r\n";
      WriteFile(dir.filePath(name), text);
      return dir.filePath(name);
    };
    // One line more than two full pages makes three pages, and one more than a single page makes
    // two. If a page held 100 lines, the files would have 201 and 101.
    const QString three = write("three.c", 2 * lines + 1);
    const QString two = write("two.c", lines + 1);

    Harness h(/*real_run=*/true);
    PrinterChoice choice;
    choice.kind = pdf ? PrinterChoice::Kind::kPdfFile : PrinterChoice::Kind::kCupsQueue;
    choice.name = pdf ? dir.filePath("out.pdf").toStdString() : "Office";
    choice.listing.duplex = static_cast<DuplexMode>(chosen);
    h.setup->answer = choice;
    h.window->btnPrntSetup()->click();
    QVERIFY(h.device != nullptr);
    h.Pick({three, two});
    h.window->btnPrint()->click();
    QCOMPARE(h.boxes->errors, QStringList{});
    QCOMPARE(h.boxes->prompts, prompts);
    QStringList headers;
    for (const std::string& call : h.device->Calls()) {
      const std::size_t at = call.find("\"page ");
      if (at != std::string::npos) {
        // The searched text, a quotation mark, "page" and a space, is 6 characters long, so the
        // number starts at `at` + 6 and ends before the colon. For "page 3: the colon is 7 places
        // after `at`, which leaves 7 - 6 = 1 character.
        headers << QString::fromStdString(
            call.substr(at + 6, call.find(':', at) - at - 6));
      }
    }
    QCOMPARE(headers.join(' '), pages);
    // Three pages take two sheets and two pages take one, as every file begins on a sheet of its
    // own: 3 sheets to put back.
    if (prompts > 0) QCOMPARE(h.boxes->requests.at(0).sheets, 3);
  }

  void SettingsSurviveANewWindow_data() {
    QTest::addColumn<bool>("pdf");
    QTest::newRow("queue") << false;
    QTest::newRow("pdf file") << true;
  }
  void SettingsSurviveANewWindow() {
    QFETCH(bool, pdf);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PrinterChoice chosen;
    chosen.kind = pdf ? PrinterChoice::Kind::kPdfFile : PrinterChoice::Kind::kCupsQueue;
    chosen.name = pdf ? dir.filePath("out.pdf").toStdString() : "Lab";
    chosen.paper = Paper::kLetter;
    chosen.media = pdf ? "" : "Letter";
    // Differs from the portrait expected in the second window, which shows that the orientation is
    // not carried over.
    chosen.orientation = Orientation::kLandscape;
    chosen.listing.duplex = DuplexMode::kOff;
    chosen.listing.tab_size = 3;
    chosen.listing.line_numbers = true;
    chosen.listing.mark_cut = true;
    chosen.listing.highlight = HighlightMode::kLanguage;
    chosen.listing.language = "pascal";
    {
      // The block ends the first window before the second is built, so whatever the second one
      // knows must have come from the settings file.
      Harness first;
      QCOMPARE(first.made.size(), size_t{0});  // nothing kept yet
      first.setup->answer = chosen;
      first.window->btnPrntSetup()->click();
      QCOMPARE(first.boxes->errors, QStringList{});
      // The start state that is not kept.
      first.window->rbtn3()->click();
      // Changes the layout, the file type and the file name as well. The second window must show
      // none of these.
      first.Pick({"/a/x.c"}, 0);
      first.window->btnPrint()->click();
    }
    QVERIFY(QFile::exists(SettingsFilePath()));

    Harness second;
    // The kept destination is the printer from the start, unopened.
    PrinterChoice expected = chosen;
    expected.orientation = Orientation::kPortrait;  // each run sets its own
    // Made once, in the constructor, before anything was clicked.
    QCOMPARE(second.made.size(), size_t{1});
    QVERIFY(second.made[0] == expected);
    QVERIFY(second.window->dlgPrntSetup().Current() == expected);
    QCOMPARE(
        second.window->btnPrntSetup()->toolTip(),
        pdf ? "PDF file: " + dir.filePath("out.pdf") : QStringLiteral("Printer: Lab"));
    QVERIFY(second.window->rbtn2()->isChecked());
    QCOMPARE(second.window->dlgOpen().FilterIndex(), kInitialFilterIndex);
    QCOMPARE(second.window->dlgOpen().FileName(), QString());
    second.Pick({"/a/y.c"});
    second.window->btnPrint()->click();
    QCOMPARE(second.runs.size(), size_t{1});
    // Expected with layout 2, the start value, and not with the 3 that was checked in the first
    // window.
    QCOMPARE(second.runs[0].options, RunOptionsFor(expected, 2));
    QCOMPARE(second.boxes->errors, QStringList{});
  }

  void GoneQueueFallsBackToTheDefault() {
    PrinterChoice chosen;
    chosen.name = "Lab";
    chosen.media = "A4";
    chosen.listing.tab_size = 4;
    {
      Harness first;
      first.setup->answer = chosen;
      first.window->btnPrntSetup()->click();
    }
    // The same settings file, but a server that no longer lists "Lab". Just the name and what
    // belongs to that printer may change, so the tab size is compared too.
    Harness second(/*real_run=*/false, /*real_boxes=*/false, {"Office"});
    QCOMPARE(second.made.size(), size_t{1});
    QCOMPARE(second.made[0].name, std::string());  // the default destination
    QCOMPARE(second.made[0].listing.tab_size, 4);  // the rest is kept
    QCOMPARE(second.window->dlgPrntSetup().Current().name, std::string());
    QCOMPARE(second.window->btnPrntSetup()->toolTip(),
             QStringLiteral("Printer: the default printer"));
    QCOMPARE(second.boxes->errors, QStringList{});
    // The file still names the queue, for when it is back.
    QCOMPARE(LoadSetup(SettingsFilePath())->name, std::string("Lab"));
  }

  void SetupCancelStoresNothing() {
    Harness h;
    h.setup->answer = std::nullopt;
    h.window->btnPrntSetup()->click();
    QVERIFY(!QFile::exists(SettingsFilePath()));
    QCOMPARE(h.window->btnPrntSetup()->toolTip(),
             QStringLiteral("Printer: the default printer"));
  }

  void UnwritableSettingsAreAnErrorAfterTheChoiceIsMade() {
    // The settings folder is a file: nothing can be stored under it.
    QFile::remove(SettingsFilePath());
    // Clears the folder's place so that WriteFile can put an ordinary file there. With a file
    // where a folder is needed, storing fails whatever rights the user running the tests has.
    QDir(QFileInfo(SettingsFilePath()).absolutePath()).removeRecursively();
    WriteFile(QFileInfo(SettingsFilePath()).absolutePath());
    Harness h;
    PrinterChoice chosen;
    chosen.name = "Office";
    h.setup->answer = chosen;
    h.window->btnPrntSetup()->click();
    // Done before the comparisons: a failing QCOMPARE leaves the function at once, and the file
    // left behind would keep every later test from storing its settings.
    QFile::remove(QFileInfo(SettingsFilePath()).absolutePath());
    QCOMPARE(h.boxes->errors,
             QStringList{"Cannot save the settings in " + SettingsFilePath() + "."});
    // The choice takes effect before it is stored, so a failure to store it costs the user the
    // next start's setup and not the present one.
    QCOMPARE(h.window->dlgPrntSetup().Current().name, std::string("Office"));
    QCOMPARE(h.window->btnPrntSetup()->toolTip(), QStringLiteral("Printer: Office"));
  }

  void ProgressNamesTheDestination() {
    Harness h;
    QString label;
    h.during_run = [&](TfrmLumoPage& w, PrintObserver&) {
      // Read during the run, since the label changes to another text afterwards. If no dialog is
      // found, `label` stays empty and the comparison below fails.
      if (auto* progress = w.findChild<QProgressDialog*>()) label = progress->labelText();
    };
    PrinterChoice chosen;
    chosen.kind = PrinterChoice::Kind::kPdfFile;
    chosen.name = "/tmp/listing.pdf";
    h.setup->answer = chosen;
    h.window->btnPrntSetup()->click();
    h.Pick({"/a/x.c"});
    h.window->btnPrint()->click();
    QCOMPARE(label,
             QStringLiteral("Printing on /tmp/listing.pdf\nPreparing the printer"));
  }

  void WrittenPdfIsNamedWithAnOpenButton() {
    Harness h;
    PrinterChoice chosen;
    chosen.kind = PrinterChoice::Kind::kPdfFile;
    chosen.name = "/tmp/listing.pdf";
    h.setup->answer = chosen;
    h.window->btnPrntSetup()->click();
    h.Pick({"/a/x.c"});
    h.window->btnPrint()->click();
    QCOMPARE(h.runs.size(), size_t{1});
    // The box stays a moment after the request, without blocking the window.
    QProgressDialog* box = nullptr;
    // Looks at every progress dialog under the window and keeps the visible one, because a hidden
    // one may still be waiting for its deletion.
    for (auto* found : h.window->findChildren<QProgressDialog*>()) {
      if (found->isVisible()) box = found;
    }
    QVERIFY(box != nullptr);
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QCOMPARE(box->labelText(), QStringLiteral("Written: /tmp/listing.pdf"));
    QCOMPARE(box->value(), box->maximum());
    QCOMPARE(h.window->btnPrntSetup()->toolTip(),
             QStringLiteral("PDF file: /tmp/listing.pdf\nWritten: /tmp/listing.pdf"));
    auto* open = box->findChild<QPushButton*>(QStringLiteral("openWritten"));
    QVERIFY(open != nullptr);
    QCOMPARE(open->text(), QStringLiteral("Open"));
    // Becomes null when the box is deleted, whereas `box` would be left pointing at nothing. After
    // the click, the test goes by this pointer.
    QPointer<QProgressDialog> watched(box);
    open->click();
    QCOMPARE(h.opened, QStringList{"/tmp/listing.pdf"});
    // The deletion happens in the event loop, which this macro keeps running until the condition
    // holds or its time is up.
    QTRY_VERIFY(watched.isNull());  // closed and gone
    // A queue writes no file: nothing named, nothing left in view.
    h.setup->answer = PrinterChoice{};
    h.window->btnPrntSetup()->click();
    h.Pick({"/a/x.c"});
    h.window->btnPrint()->click();
    QCOMPARE(h.runs.size(), size_t{2});
    QCOMPARE(h.window->btnPrntSetup()->toolTip(),
             QStringLiteral("Printer: the default printer"));
    for (auto* found : h.window->findChildren<QProgressDialog*>()) {
      QVERIFY(!found->isVisible());
    }
  }

  void WrittenBoxClosesByItself() {
    Harness h;
    PrinterChoice chosen;
    chosen.kind = PrinterChoice::Kind::kPdfFile;
    chosen.name = "/tmp/listing.pdf";
    h.setup->answer = chosen;
    h.window->btnPrntSetup()->click();
    h.Pick({"/a/x.c"});
    h.window->btnPrint()->click();
    QPointer<QProgressDialog> box = h.window->findChild<QProgressDialog*>();
    QVERIFY(!box.isNull());
    // The harness sets the box to linger for 1000 ms; the 10 seconds are a generous upper limit
    // for slow machines, not a time the test normally takes.
    QTRY_VERIFY_WITH_TIMEOUT(box.isNull(), 10000);
    QVERIFY(h.opened.isEmpty());
  }

  // The preview is made by the real run into a PDF file; its Cancel sends
  // nothing to the print run, its Print the files as picked.
  void PreviewComesFirstAndPrintsOnlyOnItsPrint_data() {
    QTest::addColumn<bool>("print");
    QTest::addColumn<int>("duplex");
    QTest::newRow("cancel") << false << static_cast<int>(DuplexMode::kManual);
    QTest::newRow("print") << true << static_cast<int>(DuplexMode::kManual);
    QTest::newRow("print one-sided") << true << static_cast<int>(DuplexMode::kOff);
  }
  // Uses the replaced print run but the real preview run, so the files must exist and the PDF can
  // be loaded and its pages counted.
  void PreviewComesFirstAndPrintsOnlyOnItsPrint() {
    QFETCH(bool, print);
    QFETCH(int, duplex);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FileList picked;
    for (const char* name : {"a.c", "b.c", "c.c"}) {
      const std::string path = dir.filePath(name).toStdString();
      // The stream is a temporary that is closed at the end of the statement, so the text is on
      // disk before the run reads it.
      std::ofstream(path) << "int " << name[0] << ";\n";
      picked.push_back(path);
    }
    Harness h;
    h.preview_answer = print;
    QString pdf_seen;
    int pages_seen = 0;
    h.show_preview_check = [&](const PreviewRequest& request) {
      pdf_seen = request.pdf_path;
      QPdfDocument document;
      // If the file can't be loaded, the count stays 0 and the comparison with 3 or 5 fails.
      if (document.load(request.pdf_path) == QPdfDocument::Error::None) {
        pages_seen = document.pageCount();
      }
    };
    PrinterChoice chosen = ListingQueue();
    chosen.listing.duplex = static_cast<DuplexMode>(duplex);
    chosen.preview = true;
    h.setup->answer = chosen;
    h.window->btnPrntSetup()->click();
    h.window->PrintFiles(picked);
    QCOMPARE(h.previews.size(), size_t{1});
    QCOMPARE(h.previews[0].name, QStringLiteral("a.c and 2 more"));
    // Three one-page files in reading order: an empty back after each but
    // the last when the sheets are printed on both sides.
    QCOMPARE(h.previews[0].one_sided, duplex == static_cast<int>(DuplexMode::kOff));
    // One-sided gives a page for each file, 3 in all. On both sides, the first two files each get
    // an empty back so that the next begins on a new sheet: 2 + 2 + 1 = 5.
    QCOMPARE(pages_seen, h.previews[0].one_sided ? 3 : 5);
    QVERIFY(!QFileInfo::exists(pdf_seen));  // gone with the preview
    QCOMPARE(h.runs.size(), print ? size_t{1} : size_t{0});
    if (print) {
      QCOMPARE(h.runs[0].files, picked);
      // The run must get the sides chosen in Setup. The reading order that by hand turns into for
      // the preview must not leak into it.
      QCOMPARE(h.runs[0].options.duplex, static_cast<DuplexMode>(duplex));
    }
  }

  void NoPreviewUnlessChosen() {
    Harness h;
    h.Pick({"/a/x.c"});
    h.window->btnPrint()->click();
    QCOMPARE(h.runs.size(), size_t{1});
    QVERIFY(h.previews.empty());
  }

  // A device that, at one page of a long run, reads the progress bar.
  void BarIsHalfwayHalfwayThroughALongRun_data() {
    QTest::addColumn<int>("duplex");
    QTest::newRow("one-sided") << static_cast<int>(DuplexMode::kOff);
    QTest::newRow("by hand") << static_cast<int>(DuplexMode::kManual);
    QTest::newRow("by the printer") << static_cast<int>(DuplexMode::kAuto);
  }
  void BarIsHalfwayHalfwayThroughALongRun() {
    QFETCH(int, duplex);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Files of unequal length, so that neither their number nor their order
    // tells the share done.
    FileList files;
    int file_number = 0;
    // Of 18,000 lines, half is 9,000, which lies inside the second file. A bar that counted
    // finished files would then stand at one of three, 33 percent, outside the range accepted
    // below.
    for (int lines : {900, 12600, 4500}) {
      const std::string path =
          dir.filePath(QStringLiteral("f%1.c").arg(++file_number)).toStdString();
      std::ofstream out(path);
      for (int i = 0; i < lines; ++i) out << "int line_" << i << " = " << i << ";\n";
      files.push_back(path);
    }
    RunOptions options;
    options.duplex = static_cast<DuplexMode>(duplex);
    // The run's pages, counted on a device alone.
    struct Counter : PrintObserver {
      // Agrees to the second pass, so that by hand both passes are printed and counted.
      bool ConfirmSecondSide(const SecondSideRequest&) override { return true; }
    } counter;
    RecordingDevice counting;
    // A copy, because PrintListings takes the list by reference and may add to it, while the
    // window's run below needs the list as it was.
    FileList counted = files;
    PrintListings(counted, options, counting, counter);
    int total = 0;
    for (const std::string& call : counting.Calls()) total += call == "newpage";
    // With more than 40 pages a single one is under 2.5 percent of the run, so stopping a page
    // early or late can't decide the test.
    QVERIFY(total > 40);

    struct Pausing : RecordingDevice {
      int pause_at = 0;
      int pages = 0;
      // Stays -1 when no visible bar was found. `maximum` is then still 0, and the comparison with
      // kBarMaximum fails before the division.
      int seen = -1;
      int maximum = 0;
      void NewPage() override {
        // The base class goes first, so the page change is carried out and recorded as usual
        // before the bar is read.
        RecordingDevice::NewPage();
        if (++pages != pause_at) return;
        // The device knows nothing of the window, so it searches the application. A dialog counts
        // as a top-level widget even when it has a parent.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          if (auto* bar = qobject_cast<QProgressDialog*>(widget);
              bar != nullptr && bar->isVisible()) {
            seen = bar->value();
            maximum = bar->maximum();
          }
        }
      }
    } pausing;
    pausing.pause_at = total / 2;
    // Built without the harness, whose print run is either replaced altogether or the real one on
    // Printer(). This test needs PrintListings on the pausing device.
    TfrmLumoPage::Seams seams;
    auto boxes = std::make_unique<FakeBoxes>();
    boxes->answer = true;
    seams.message_boxes = std::move(boxes);
    seams.open_dialog = std::make_unique<FakeOpenDialog>();
    seams.setup_dialog = std::make_unique<FakeSetupDialog>();
    seams.queue_names = [] { return std::vector<std::string>{}; };
    seams.print_run = [&](FileList& list, const RunOptions& run_options,
                          PrintObserver& observer) {
      RunOptions with = run_options;
      // Setup is not used in this test, so the window's options hold the default sides; the row's
      // choice is put in here, to match the run that was counted.
      with.duplex = options.duplex;
      const RunOutcome outcome = PrintListings(list, with, pausing, observer);
      return outcome;
    };
    TfrmLumoPage window(std::move(seams));
    window.PrintFiles(files);
    QVERIFY(pausing.pages >= pausing.pause_at);
    QCOMPARE(pausing.maximum, WindowPrintObserver::kBarMaximum);
    // The cast comes before the division, as dividing the two integers would give 0 for any bar
    // that isn't full.
    const double share = static_cast<double>(pausing.seen) / pausing.maximum;
    if (share < 0.4 || share > 0.6) {
      QFAIL(qPrintable(QStringLiteral("%1 % at page %2 of %3")
                           .arg(share * 100)
                           .arg(pausing.pause_at)
                           .arg(total)));
    }
  }

  void GivenFilesPrintOnceTheLoopRuns() {
    Harness h;
    h.window->rbtn3()->click();
    h.window->PrintFilesLater({"/src/a.pas", "/src/b.c"});
    // Nothing may run inside the call itself: at the program's start the window isn't on screen
    // yet. The next line runs the event loop and waits for the request.
    QCOMPARE(h.runs.size(), size_t{0});
    QTRY_COMPARE(h.runs.size(), size_t{1});
    QCOMPARE(h.runs[0].files, (FileList{"/src/a.pas", "/src/b.c"}));
    QCOMPARE(h.runs[0].layout, 3);
    QCOMPARE(h.open->requests.size(), size_t{0});
    // As if picked in the dialog: the next Print proposes the first file, of
    // the file type that was there.
    h.window->btnPrint()->click();
    QCOMPARE(h.open->requests.size(), size_t{1});
    QCOMPARE(h.open->requests[0].file_name, QStringLiteral("/src/a.pas"));
    QCOMPARE(h.open->requests[0].selected_filter, OpenFileFilters().value(1));
    QCOMPARE(h.runs.size(), size_t{1});
  }

  void GivenFilesFailLikePickedOnes() {
    InstallRecordingPrinter();
    Harness h(/*real_run=*/true);
    // The path goes in without the open-file dialog, so this shows that the message comes from the
    // run's own opening of files and that the error box is used all the same.
    h.window->PrintFiles({"/nonexistent/vekpage/a.c"});
    QCOMPARE(h.boxes->errors,
             QStringList{"Cannot open file /nonexistent/vekpage/a.c: No such file or "
                         "directory."});
    QCOMPARE(h.open->requests.size(), size_t{0});
  }

  void NoGivenFilesNoRun() {
    Harness h;
    // An empty list must not be taken for a request without files, which would open the dialog as
    // Print does.
    h.window->PrintFiles({});
    QCOMPARE(h.runs.size(), size_t{0});
    QCOMPARE(h.open->requests.size(), size_t{0});
  }

  void IconIsPainted() {
    const QIcon icon = VekPageIcon();
    QVERIFY(!icon.isNull());
    // The pixel positions below hold for the icon drawn at 48 by 48, so this size has to be among
    // the available ones and not scaled from another.
    QVERIFY(icon.availableSizes().contains(QSize(48, 48)));
    const QImage image = icon.pixmap(QSize(48, 48)).toImage();
    QCOMPARE(image.pixelColor(2, 2).alpha(), 0);                               // outside
    QCOMPARE(image.pixelColor(20, 42).rgb(), QColor(Qt::white).rgb());         // the page
    QCOMPARE(image.pixelColor(37, 30).rgb(), QColor(0xcf, 0xd8, 0xe3).rgb());  // the back
  }

  void LocaleChangeReloadsDateSettings() {
    Harness h;
    DateSettings odd;
    odd.am_string = "before noon";
    // Puts in a text that no locale supplies, so that the comparison at the end can't hold unless
    // the settings were really loaded again. The reload also leaves the locale's own settings for
    // the tests that follow.
    SetDateSettings(odd);
    QCOMPARE(CurrentDateSettings().am_string, std::string("before noon"));
    QEvent change(QEvent::LocaleChange);
    // sendEvent delivers at once, so the window's changeEvent has finished when the next line
    // reads the settings.
    QApplication::sendEvent(h.window.get(), &change);
    QCOMPARE(CurrentDateSettings().am_string, DateSettingsFromLocale().am_string);
  }

 private:
  QTemporaryDir config_;
  // Optional because the folder's path is known only at run time and is checked first. Declared
  // after config_, it is destroyed before the folder is deleted.
  std::optional<ScopedEnv> config_home_;
};

// Supplies main with the QApplication that widgets need. The moc file is included after it because
// the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
