#include "platform/qt/qt_session.h"

#include <QToolTip>
#include <cstdio>

namespace zelvane {
namespace {

// Qt ends the process when it cannot reach a display; say why and stop first.
bool displayNamed() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

std::unique_ptr<QtSession> QtSession::start(int& argc, char** argv) {
  std::unique_ptr<QApplication> application;
  if (!QApplication::instance()) {
    if (!displayNamed()) {
      std::fputs("zelvane: no display to show the window on\n", stderr);
      return nullptr;
    }
    // Qt's scaling follows the platform and the user: the whole layout
    // scales together on a scaled screen.
    application = std::make_unique<QApplication>(argc, argv);
    // The desktop matches the window to its menu entry and metainfo by the
    // application's id (the Wayland app id; StartupWMClass on X11).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.zelvane.zelvane"));
  }
  return std::unique_ptr<QtSession>(new QtSession(std::move(application)));
}

QtSession::QtSession(std::unique_ptr<QApplication> application)
    : ownApplication_(std::move(application)),
      toolkit_(std::make_unique<QtToolkit>()),
      dialogs_([toolkit = toolkit_.get()] { return toolkit->window(); }) {}

QtSession::~QtSession() {
  QToolTip::hideText();
  toolkit_.reset();  // before the application it lives in
}

}  // namespace zelvane
