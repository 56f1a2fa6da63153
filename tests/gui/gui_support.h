#pragma once
// Helpers for the window tests: the program's Qt session with MainWindow on
// its toolkit, the screen read back, the queued events taken, and waits that
// end as soon as what they wait for has happened.
#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/qt/qt_session.h"
#include "support/control_names.h"
#include "ui/main_window.h"
#include "ui/window_layout.h"

namespace zelvane {

// A Qt session for one test, on the application gui_main made.
std::unique_ptr<QtSession> startTestSession();

// Lets Qt handle every event already posted, without waiting for more.
void handlePendingEvents();

// The color the screen shows at a point in screen coordinates.
QColor screenPixel(QPoint global);

// The events queued so far, oldest first, without waiting for more.
std::vector<UiEvent> takeQueuedEvents(QtToolkit& toolkit);

int countOfKind(const std::vector<UiEvent>& events, UiEventKind kind);

// Runs `act` from Qt's loop as soon as `ready` holds, looking every few
// milliseconds, or `giveUp` when it has not held within `timeoutMs`; for
// checks that must run while a dialog or the program's loop holds the test.
class WhenReady {
 public:
  WhenReady(std::function<bool()> ready, std::function<void()> act, std::function<void()> giveUp = {},
            int timeoutMs = 10000);
  bool acted() const { return acted_; }

 private:
  void look();

  std::function<bool()> ready_;
  std::function<void()> act_;
  std::function<void()> giveUp_;
  int timeoutMs_;
  QTimer timer_;
  QElapsedTimer clock_;
  bool acted_ = false;
};

// MainWindow built on the session's toolkit, shown and painted.
class QtMainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QtToolkit& toolkit() { return session_->toolkit(); }
  QWidget* window() const { return session_->toolkit().window(); }
  QWidget* control(ControlId id) const { return session_->toolkit().control(id); }
  // The screen pixel at a point of the window's client area.
  QColor clientPixel(QPoint client) const;
  // The pixel once the screen shows `expected` there, or what it shows when
  // it has not come within a few seconds.
  QColor clientPixelOnceItIs(QPoint client, QColor expected) const;
  // The window's background as the screen shows it where no control lies.
  QColor background() const;

  std::unique_ptr<QtSession> session_;
  std::optional<MainWindow> window_;
};

}  // namespace zelvane
