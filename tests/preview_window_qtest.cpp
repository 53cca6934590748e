// The window's preview before a print to a queue of the suite's private CUPS
// server: the preview shows page 1 of a three-file run with its counts while
// nothing has been sent; its Cancel sends nothing, its Print the run.

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/main_window.h"
#include "app/preview_dialog.h"
#include "app/test_fakes.h"
#include "tests/cups_test_support.h"

using namespace vekpage;
using namespace vekpage::test_support;

namespace {

// The files come as given; the open-file dialog is never asked.
class NoOpenDialog : public OpenFileDialog {
 public:
  std::optional<OpenFileResult> Run(QWidget*, const OpenFileRequest&) override {
    return std::nullopt;
  }
};

// What the preview showed when it came up.
struct Seen {
  bool shown = false;
  int page = 0;
  int pages = 0;
  QString counts;
  QString title;
  std::size_t jobs_meanwhile = 0;
};

// Waits for the preview to be the modal window, notes what it shows, and
// presses Print or Cancel.
void AnswerPreview(bool print, Seen& seen, const std::function<std::size_t()>& jobs) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, print, &seen, jobs] {
    auto* preview = qobject_cast<PreviewDialog*>(QApplication::activeModalWidget());
    if (preview == nullptr) return;
    poll->stop();
    poll->deleteLater();
    seen.shown = true;
    seen.page = preview->CurrentPage();
    seen.pages = preview->PageCount();
    seen.counts = preview->counts()->text();
    seen.title = preview->windowTitle();
    // Whatever the queue would have had by now.
    QTest::qWait(500);
    seen.jobs_meanwhile = jobs();
    (print ? preview->printButton() : preview->cancelButton())->click();
  });
  poll->start(20);
}

}  // namespace

class PreviewWindowCupsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(ServerRunning(kMain), "the suite's CUPS server is not running");
    UseServer(kMain);
    std::filesystem::create_directories(out_);
    const std::string command =
        std::string(VEKPAGE_LPADMIN) + " -p " + queue_ + " -E -v vekpagetest:" + out_ +
        " -P " + VEKPAGE_SOURCE_DIR + "/tests/cups/vekpage-test.ppd" + " 2>/dev/null";
    QCOMPARE(std::system(command.c_str()), 0);
    QVERIFY(files_dir_.isValid());
    int lines_of[] = {3, 400, 5};
    for (int i = 0; i < 3; ++i) {
      const std::string path =
          files_dir_.filePath(QStringLiteral("part%1.c").arg(i + 1)).toStdString();
      std::ofstream file(path);
      for (int line = 0; line < lines_of[i]; ++line) {
        file << "int part" << i + 1 << "_line_" << line << ";\n";
      }
      files_.push_back(path);
    }
  }

  void cleanupTestCase() {
    const std::string command =
        std::string(VEKPAGE_LPADMIN) + " -x " + queue_ + " 2>/dev/null";
    QCOMPARE(std::system(command.c_str()), 0);
    std::filesystem::remove_all(out_);
  }

  void PreviewComesBeforeAnythingIsSent_data() {
    QTest::addColumn<bool>("print");
    QTest::newRow("cancel") << false;
    QTest::newRow("print") << true;
  }
  void PreviewComesBeforeAnythingIsSent() {
    QFETCH(bool, print);
    const std::size_t before = Jobs();
    TfrmLumoPage::Seams seams;
    auto setup = std::make_unique<FakeSetupDialog>();
    PrinterChoice chosen;
    chosen.kind = PrinterChoice::Kind::kCupsQueue;
    chosen.name = queue_;
    chosen.listing.duplex = DuplexMode::kAuto;  // the queue turns the sheets
    chosen.preview = true;
    setup->answer = chosen;
    seams.setup_dialog = std::move(setup);
    seams.open_dialog = std::make_unique<NoOpenDialog>();
    auto boxes = std::make_unique<FakeBoxes>();
    FakeBoxes* errors = boxes.get();
    seams.message_boxes = std::move(boxes);
    seams.open_file = [](const QString&) {};
    TfrmLumoPage window(std::move(seams));
    window.btnPrntSetup()->click();
    window.show();

    Seen seen;
    AnswerPreview(print, seen, [this] { return Jobs(); });
    window.PrintFiles(files_);
    QVERIFY(errors->errors.isEmpty());
    QVERIFY(seen.shown);
    QCOMPARE(seen.page, 1);
    // 1 page, 2 or more, 1: with an empty back after each odd file.
    QVERIFY(seen.pages >= 6);
    QCOMPARE(seen.counts, PageAndSheetCount(seen.pages, false));
    QCOMPARE(seen.title, PreviewTitle(QStringLiteral("part1.c and 2 more"), seen.pages));
    QCOMPARE(seen.jobs_meanwhile, before);
    if (print) {
      QCOMPARE(WaitForJobs(kJobFile, before + 1, out_).size(), before + 1);
    } else {
      QTest::qWait(1000);
      QCOMPARE(Jobs(), before);
    }
  }

 private:
  std::size_t Jobs() const { return ArrivedJobs(kJobFile, out_).size(); }
  // The job of the three files, both sides in one.
  const std::string kJobFile =
      JobFileTitle("vekpage: 3 files: part1.c, \u2026 (both sides)");

  const std::string queue_ = "preview-window-" + std::to_string(::getpid());
  const std::string out_ = kServers + "/preview-window-out-" + std::to_string(::getpid());
  QTemporaryDir files_dir_;
  FileList files_;
};

QTEST_MAIN(PreviewWindowCupsTest)
#include "preview_window_qtest.moc"
