// vekpage-window [FILE...]: the window, which `vekpage` starts with no
// argument or with --window. Every argument is a file to print at once, as if
// picked in the open-file dialog.

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/app_icon.h"
#include "app/dialogs.h"
#include "app/main_window.h"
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

  vekpage::TfrmLumoPage frmLumoPage;
  frmLumoPage.show();
  if (!files.empty()) frmLumoPage.PrintFilesLater(std::move(files));
  app.exec();
  return 0;
}
