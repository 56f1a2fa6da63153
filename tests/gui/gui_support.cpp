/*
 * Gives the window tests a Qt session on gui_main's application, single screen pixels read back,
 * the toolkit's queue drained, and polled waits. QtMainWindowTest builds MainWindow on a fresh
 * session and waits until the screen shows the window's color before a test runs. TearDown closes
 * the window before dropping the session, then lets Qt handle what closing posted.
 */
#include "gui_support.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace zelvane {
namespace {

// Qt keeps the arguments of the application; gui_main's application is used,
// so these are never read.
int sessionArgc = 1;
char sessionName[] = "zelvane_gui_tests";
char* sessionArgv[] = {sessionName, nullptr};

}  // namespace

std::unique_ptr<QtSession> startTestSession() { return QtSession::start(sessionArgc, sessionArgv); }

void handlePendingEvents() { QCoreApplication::processEvents(); }

QColor screenPixel(QPoint global) {
  const QImage image = QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
  return image.pixelColor(0, 0);
}

std::vector<UiEvent> takeQueuedEvents(QtToolkit& toolkit) {
  // Posted input reaches the queue first; waitEvent is then called only while events are pending,
  // so it never blocks.
  handlePendingEvents();
  std::vector<UiEvent> events;
  while (toolkit.pendingEvents() > 0) events.push_back(toolkit.waitEvent());
  return events;
}

int countOfKind(const std::vector<UiEvent>& events, UiEventKind kind) {
  int count = 0;
  for (const UiEvent& event : events) count += event.kind == kind ? 1 : 0;
  return count;
}

WhenReady::WhenReady(std::function<bool()> ready, std::function<void()> act, std::function<void()> giveUp,
                     int timeoutMs)
    : ready_(std::move(ready)), act_(std::move(act)), giveUp_(std::move(giveUp)), timeoutMs_(timeoutMs) {
  clock_.start();
  timer_.setInterval(5);
  // The timer fires only while some Qt loop runs, so act runs from inside a test's blocking wait.
  QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
  timer_.start();
}

void WhenReady::look() {
  if (ready_()) {
    // Stopping before act_ keeps a nested loop inside act from calling look again.
    timer_.stop();
    acted_ = true;
    act_();
  } else if (clock_.elapsed() > timeoutMs_) {
    timer_.stop();
    ADD_FAILURE() << "what the test waited for did not happen within " << timeoutMs_ << " ms";
    if (giveUp_) giveUp_();
  }
}

void QtMainWindowTest::SetUp() {
  session_ = startTestSession();
  ASSERT_NE(session_, nullptr);
  window_.emplace(session_->toolkit());
  ASSERT_TRUE(window_->build());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
  // Painted: the screen shows the window's own color where no control lies.
  const QColor windowColor = window()->palette().color(QPalette::Window);
  // Point (790, 370) lies over no control, so the window's color there means it has been painted.
  ASSERT_EQ(clientPixelOnceItIs(QPoint(790, 370), windowColor), windowColor);
  takeQueuedEvents(toolkit());  // focus changes while the window came up
}

void QtMainWindowTest::TearDown() {
  if (window_) window_->close();
  window_.reset();
  session_.reset();
  handlePendingEvents();
}

QColor QtMainWindowTest::clientPixel(QPoint client) const { return screenPixel(window()->mapToGlobal(client)); }

QColor QtMainWindowTest::clientPixelOnceItIs(QPoint client, QColor expected) const {
  QColor seen;
  (void)QTest::qWaitFor([&] { return (seen = clientPixel(client)) == expected; }, 3000);
  return seen;
}

QColor QtMainWindowTest::background() const { return clientPixel(QPoint(790, 370)); }

}  // namespace zelvane
