// vekpage-window [FILE...]: the window, which `vekpage` starts with no
// argument or with --window. Every argument is a file to print at once, as if
// picked in the open-file dialog.
//
// `vekpage --preview` starts it in two more ways (its files are absolute
// paths, so these words are never a file's name):
//   vekpage-window --preview PDF one-sided|two-sided FILE...
//       shows the PDF document as the preview of FILE...; exits 0 after its
//       Print, 3 after Cancel;
//   vekpage-window --second-side SHEETS FIRST_SIDE_PAGES
//       asks the second-side prompt; exits 0 after OK, 3 after Cancel;
//   vekpage-window --error TEXT
//       shows TEXT in the error box; exits 0.

#include <QApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_icon.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/preview_dialog.h"
#include "print/print_run.h"

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Qt ends the process with abort() when no platform plugin can start (an X
// display that cannot be reached, say). While the application object is
// being made, such a failure ends the program with a message and exit code 1
// instead.
bool g_starting = true;
QtMessageHandler g_previous_handler = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
  if (type == QtFatalMsg && g_starting) {
    std::fprintf(stderr, "vekpage: cannot open the window: %s\n",
                 message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (g_previous_handler != nullptr) {
    g_previous_handler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  }
}

constexpr int kAnswerYes = 0;
constexpr int kAnswerCancel = 3;

// The window's part in `vekpage --preview`; nullopt when `args` asks for the
// main window.
std::optional<int> RunPreviewPart(const std::vector<std::string>& args) {
  if (args.size() >= 3 && args[0] == "--preview" &&
      (args[2] == "one-sided" || args[2] == "two-sided")) {
    vekpage::PreviewRequest request;
    request.pdf_path = QString::fromStdString(args[1]);
    request.one_sided = args[2] == "one-sided";
    request.name = vekpage::PreviewName({args.begin() + 3, args.end()});
    try {
      vekpage::PreviewDialog dialog(request);
      return dialog.exec() == QDialog::Accepted ? kAnswerYes : kAnswerCancel;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vekpage: %s\n", e.what());
      return 1;
    }
  }
  if (args.size() == 3 && args[0] == "--second-side") {
    vekpage::SecondSideRequest request;
    request.sheets = std::atoi(args[1].c_str());
    request.first_side_pages = std::atoi(args[2].c_str());
    const auto box = vekpage::MakeSecondSidePrompt(nullptr, request);
    return box->exec() == QMessageBox::Ok ? kAnswerYes : kAnswerCancel;
  }
  if (args.size() == 2 && args[0] == "--error") {
    vekpage::MakeErrorBox(nullptr, vekpage::ErrorBoxText(args[1]))->exec();
    return kAnswerYes;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  vekpage::FileList files(argv + 1, argv + argc);

  if (!Set("DISPLAY") && !Set("WAYLAND_DISPLAY") && !Set("QT_QPA_PLATFORM")) {
    std::fputs(
        "vekpage: cannot open the window: no display (DISPLAY and WAYLAND_DISPLAY are "
        "not set)\n"
        "Usage: vekpage [OPTIONS] FILE...   (vekpage --help for more)\n",
        stderr);
    return 1;
  }

  g_previous_handler = qInstallMessageHandler(&StartupMessageHandler);
  QApplication::setApplicationName(QString::fromLatin1(vekpage::kApplicationName));
  QApplication::setApplicationVersion(QStringLiteral(VEKPAGE_VERSION));
  QApplication::setDesktopFileName(QStringLiteral("vekpage"));
  // Qt would take arguments such as "-style" for itself; they are file names.
  int qt_argc = 1;
  QApplication app(qt_argc, argv);
  g_starting = false;
  qInstallMessageHandler(g_previous_handler);
  QApplication::setWindowIcon(vekpage::VekPageIcon());

  if (const std::optional<int> answer = RunPreviewPart(files)) return *answer;

  vekpage::TfrmLumoPage frmLumoPage;
  frmLumoPage.show();
  if (!files.empty()) frmLumoPage.PrintFilesLater(std::move(files));
  app.exec();
  return 0;
}
