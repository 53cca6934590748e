#ifndef VEKPAGE_APP_TEST_FAKES_H_
#define VEKPAGE_APP_TEST_FAKES_H_

// Fakes for the dialogs and message boxes of the window, shared by the Qt
// tests of app/. Each fake answers from fields the test sets and records
// what it was asked; the test keeps a pointer to it while the code under
// test owns it.

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "device/printer_device.h"
#include "device/printer_slot.h"
#include "device/recording_device.h"

namespace vekpage::test_support {

// Answers with the queued results (no answer left: Cancel) and records the
// requests.
class FakeOpenDialog : public OpenFileDialog {
 public:
  std::optional<OpenFileResult> Run(QWidget*, const OpenFileRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::vector<OpenFileRequest> requests;
  std::deque<std::optional<OpenFileResult>> answers;
};

// Answers every run with `answer` and records the choice each run started
// from.
class FakeSetupDialog : public PrinterSetupDialog {
 public:
  std::optional<PrinterChoice> Run(QWidget*, const PrinterChoice& current) override {
    shown.push_back(current);
    return answer;
  }
  int Runs() const { return static_cast<int>(shown.size()); }
  std::vector<PrinterChoice> shown;
  std::optional<PrinterChoice> answer;
};

// Answers the second-side prompt with `answer`, counting the prompts, and
// collects the error texts.
class FakeBoxes : public MessageBoxes {
 public:
  bool ConfirmSecondSide(QWidget*, const SecondSideRequest& request) override {
    ++prompts;
    requests.push_back(request);
    return answer;
  }
  void ShowError(QWidget*, const QString& text) override { errors.append(text); }
  int prompts = 0;
  std::vector<SecondSideRequest> requests;
  bool answer = true;
  QStringList errors;
};

// Makes a recording device the printer of the program and returns it; the
// program owns it until the next ReplacePrinter.
inline RecordingDevice* InstallRecordingPrinter() {
  auto* recording = new RecordingDevice;
  ReplacePrinter(std::unique_ptr<PrinterDevice>(recording));
  return recording;
}

// Writes `bytes` to a new file at `path`; a failure fails the running test.
inline void WriteFile(const QString& path, const QByteArray& bytes = {}) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
  QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// Runs `body` on the modal `Dialog` once the event loop shows it, then
// rejects the dialog if it is still open, so that a failed check cannot hang
// the test; nothing when no such dialog is shown.
template <typename Dialog>
void WhenDialogShown(std::function<void(Dialog&)> body) {
  QTimer::singleShot(0, [body = std::move(body)] {
    QPointer<Dialog> dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    body(*dialog);
    QTimer::singleShot(0, [dialog] {
      if (dialog != nullptr && dialog->isVisible()) dialog->reject();
    });
  });
}

// A message as a QString, for QCOMPARE_THROW_MSG.
inline QString AsQString(const QString& text) { return text; }
inline QString AsQString(const std::string& text) { return QString::fromStdString(text); }
inline QString AsQString(const char* text) { return QString::fromUtf8(text); }

}  // namespace vekpage::test_support

// The Qt tests' EXPECT_THROW_MSG: `statement` must raise `exception` (or a
// class derived from it) whose what() is exactly `message` (a QString, a
// std::string or a C string); otherwise the running test fails and returns.
#define QCOMPARE_THROW_MSG(statement, exception, message)                         \
  do {                                                                            \
    std::optional<QString> vekpage_thrown_;                                       \
    try {                                                                         \
      statement;                                                                  \
    } catch (const exception& vekpage_error_) {                                   \
      vekpage_thrown_ = QString::fromUtf8(vekpage_error_.what());                 \
    }                                                                             \
    QVERIFY2(vekpage_thrown_.has_value(), "no " #exception " from: " #statement); \
    QCOMPARE(*vekpage_thrown_, ::vekpage::test_support::AsQString(message));      \
  } while (false)

#endif  // VEKPAGE_APP_TEST_FAKES_H_
