#pragma once
// The program's time on Qt, as one object: the application (unless a test
// made one already), the toolkit, the dialogs and the screen. Made at start,
// destroyed at the end, in that order and back.
#include <QApplication>
#include <memory>

#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_toolkit.h"

namespace zelvane {

class QtSession {
 public:
  // Null, with the reason said on standard error, when no display can be
  // used. argc and argv must outlive the session (Qt keeps them).
  static std::unique_ptr<QtSession> start(int& argc, char** argv);
  ~QtSession();
  QtSession(const QtSession&) = delete;
  QtSession& operator=(const QtSession&) = delete;

  QtToolkit& toolkit() { return *toolkit_; }
  QtDialogs& dialogs() { return dialogs_; }
  QtScreen& screen() { return screen_; }

 private:
  explicit QtSession(std::unique_ptr<QApplication> application);

  std::unique_ptr<QApplication> ownApplication_;  // null when a test made one
  std::unique_ptr<QtToolkit> toolkit_;
  QtDialogs dialogs_;
  QtScreen screen_;
};

}  // namespace zelvane
