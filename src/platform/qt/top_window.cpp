#include "platform/qt/top_window.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include "platform/window_place.h"

namespace zelvane {
namespace {

// The first local file among the dropped things, or "" for none.
QString firstFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) return url.toLocalFile();
  return {};
}

}  // namespace

TopWindow::TopWindow(std::function<void()> onCloseRequest, std::function<void(const std::string&)> onFileDropped)
    // Title bar, window menu, minimise and close, and no maximise: from these
    // flags Qt's X11 layer writes _MOTIF_WM_HINTS with the decorations border,
    // resize handles, title, menu and minimise, and the functions move,
    // resize, minimise and close.
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      onCloseRequest_(std::move(onCloseRequest)),
      onFileDropped_(std::move(onFileDropped)) {
  setAcceptDrops(true);
}

void TopWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  onCloseRequest_();
}

void TopWindow::placeFrame(QPoint wanted) {
  wantedFrameCorner_ = wanted;
  placing_ = true;
  move(wanted);
  fitFrame();
}

void TopWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (placing_) fitFrame();
}

void TopWindow::fitFrame() {
  QScreen* screen = QGuiApplication::screenAt(wantedFrameCorner_);
  if (!screen) screen = this->screen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  const QRect frame = frameGeometry();
  const FramePlace place = zelvane::placeFrame({wantedFrameCorner_.x(), wantedFrameCorner_.y()}, frame.width(),
                                               frame.height(), {free.x(), free.y(), free.width(), free.height()});
  // Once a window manager has framed the window, the user places it.
  if (frame != geometry()) placing_ = false;
  if (QPoint(place.x, place.y) != frame.topLeft()) move(place.x, place.y);
}

void TopWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!firstFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TopWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!firstFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TopWindow::dropEvent(QDropEvent* event) {
  const QString file = firstFile(event->mimeData());
  if (file.isEmpty()) return;
  event->acceptProposedAction();
  onFileDropped_(QFile::encodeName(file).toStdString());
}

}  // namespace zelvane
