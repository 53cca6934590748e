// vekpage: with arguments the command line, without them the window.

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/app_icon.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "cli/command_line.h"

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
  if (argc > 1) return vekpage::RunCommandLine(argc, argv);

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
  QApplication app(argc, argv);
  g_starting = false;
  qInstallMessageHandler(g_previous_handler);
  QApplication::setWindowIcon(vekpage::VekPageIcon());

  vekpage::TfrmLumoPage frmLumoPage;
  frmLumoPage.show();
  app.exec();
  return 0;
}
