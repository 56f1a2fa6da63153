/*
 * Reads the screen in device pixels through Qt, which addresses it in layout pixels. Each read
 * finds the screen whose area, scaled to device pixels, holds the point. It splits the point into
 * a layout pixel and an offset inside it, grabs that one layout pixel, and picks the device pixel
 * at the offset. A screen grab comes first where reading the screen is allowed; otherwise a grab
 * of the program's own window is used. The cursor position comes from X11 when it can, else from
 * Qt's position scaled up.
 */
#include "platform/qt/qt_screen.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/qt/native_cursor.h"

namespace zelvane {
namespace {

// Qt addresses the screen in layout pixels; one of them covers scale x scale
// device pixels. A device point lies in the layout pixel `layout` at the
// offset `inside` (in device pixels).
struct DevicePoint {
  QPoint layout;
  QPoint inside;
};

// Example: device (301, 150) at scale 2 gives layout (150, 75) and inside (1, 0); at scale 1.5,
// device x 301 gives layout 200, which starts at lround(300) = 300, leaving inside 1.
DevicePoint splitDevicePoint(QPoint device, double scale) {
  const QPoint layout(static_cast<int>(std::floor(device.x() / scale)),
                      static_cast<int>(std::floor(device.y() / scale)));
  return {layout, QPoint(device.x() - static_cast<int>(std::lround(layout.x() * scale)),
                         device.y() - static_cast<int>(std::lround(layout.y() * scale)))};
}

// The device pixel `inside` of a grab of one layout pixel.
std::optional<PackedColor> pixelInside(const QPixmap& pixmap, QPoint inside) {
  if (pixmap.isNull() || pixmap.width() < 1 || pixmap.height() < 1) return std::nullopt;
  const QImage image = pixmap.toImage();
  // The offset is clamped into the grab, so a grab smaller than the offset still yields its edge
  // pixel.
  const QRgb rgb =
      image.pixel(std::clamp(inside.x(), 0, image.width() - 1), std::clamp(inside.y(), 0, image.height() - 1));
  return makeColor(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

QScreen* screenAtDevicePoint(QPoint device) {
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect area = screen->geometry();
    const double scale = screen->devicePixelRatio();
    // Screens are tried in Qt's order, and the first whose scaled area contains the point is
    // taken.
    const auto scaled = [scale](int length) { return static_cast<int>(std::lround(length * scale)); };
    const QRect deviceArea(QPoint(scaled(area.x()), scaled(area.y())),
                           QSize(scaled(area.width()), scaled(area.height())));
    if (deviceArea.contains(device)) return screen;
  }
  return nullptr;
}

std::optional<PackedColor> readFromScreen(QPoint device) {
  QScreen* screen = screenAtDevicePoint(device);
  if (!screen) return std::nullopt;
  const DevicePoint point = splitDevicePoint(device, screen->devicePixelRatio());
  // The grab takes coordinates relative to the screen's top left corner, in layout pixels.
  const QPoint local = point.layout - screen->geometry().topLeft();
  return pixelInside(screen->grabWindow(0, local.x(), local.y(), 1, 1), point.inside);
}

std::optional<PackedColor> readFromOwnWindow(QPoint device) {
  QScreen* screen = screenAtDevicePoint(device);
  // A point off every screen is split at scale 1.
  const DevicePoint point = splitDevicePoint(device, screen ? screen->devicePixelRatio() : 1.0);
  QWidget* window = QApplication::topLevelAt(point.layout);
  if (!window) return std::nullopt;
  const QPoint local = window->mapFromGlobal(point.layout);
  if (!window->rect().contains(local)) return std::nullopt;
  return pixelInside(window->grab(QRect(local, QSize(1, 1))), point.inside);
}

}  // namespace

std::optional<ScreenPoint> QtScreen::cursorPosition() {
  if (const std::optional<QPoint> native = nativeCursorPosition()) return ScreenPoint{native->x(), native->y()};
  // Away from X11: Qt's position in layout pixels, at the screen's scale.
  const QPoint position = QCursor::pos();
  const QScreen* screen = QGuiApplication::screenAt(position);
  const double scale = screen ? screen->devicePixelRatio() : 1.0;
  return ScreenPoint{static_cast<int>(std::lround(position.x() * scale)),
                     static_cast<int>(std::lround(position.y() * scale))};
}

std::optional<PackedColor> QtScreen::pixelColor(ScreenPoint point) {
  const QPoint where(point.x, point.y);
  if (readScreen_) {
    if (const std::optional<PackedColor> color = readFromScreen(where)) return color;
  }
  return readFromOwnWindow(where);
}

}  // namespace zelvane
