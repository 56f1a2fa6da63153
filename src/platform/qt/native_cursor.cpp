/*
 * Asks the X server directly for the pointer's position on the default root window, in device
 * pixels; a build without Qt's xcb support, or a run away from X11, gives none.
 */
#include "platform/qt/native_cursor.h"

#include <QGuiApplication>

#if QT_CONFIG(xcb)
// After Qt's headers: Xlib's macros would clash with Qt's names.
#include <X11/Xlib.h>
#endif

namespace zelvane {

std::optional<QPoint> nativeCursorPosition() {
#if QT_CONFIG(xcb)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  // No application, or a platform other than X11, leaves no display to ask.
  if (!display) return std::nullopt;
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
  unsigned int buttons = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &buttons))
    return std::nullopt;
  return QPoint(rootX, rootY);
#else
  return std::nullopt;
#endif
}

}  // namespace zelvane
