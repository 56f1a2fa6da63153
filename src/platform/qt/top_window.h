#pragma once
// The main window's Qt widget: a close request from the user or the window
// system does not close it; it is reported and the program decides. A file
// dropped on it is reported too. It keeps its frame on the screen's free area
// until the window manager has framed it.
#include <QPoint>
#include <QWidget>
#include <functional>
#include <string>

namespace zelvane {

class TopWindow final : public QWidget {
 public:
  TopWindow(std::function<void()> onCloseRequest, std::function<void(const std::string&)> onFileDropped);

  // Puts the frame's corner at `wanted`, or as near as the screen's free area
  // allows, now and again once the window manager has put its frame round
  // the window.
  void placeFrame(QPoint wanted);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void fitFrame();

  std::function<void()> onCloseRequest_;
  std::function<void(const std::string&)> onFileDropped_;
  QPoint wantedFrameCorner_;
  bool placing_ = false;  // until the frame is known
};

}  // namespace zelvane
