// Right presses made by the X server itself (xdotool's XTEST input), so the
// press travels the whole way a user's press does: X server, Qt's xcb plugin,
// Qt's own double-click detection, the window, the widget.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QStyleHints>
#include <QTest>

#include "gui_support.h"

namespace zelvane {
namespace {

bool xdotool(const QStringList& arguments) { return QProcess::execute("xdotool", arguments) == 0; }

// What reached the program's windows from the X server: where the pointer
// was last seen moving, and how long ago the last press came.
class SeenInput final : public QObject {
 public:
  SeenInput() {
    sinceLastPress_.start();
    qApp->installEventFilter(this);
  }
  ~SeenInput() override { qApp->removeEventFilter(this); }

  QPoint lastMove() const { return lastMove_; }
  qint64 msSinceLastPress() const { return sinceLastPress_.elapsed(); }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (!receiver->isWindowType()) return false;
    if (event->type() == QEvent::MouseMove) lastMove_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
      sinceLastPress_.restart();
    return false;
  }

 private:
  QPoint lastMove_{-1, -1};
  QElapsedTimer sinceLastPress_;
};

using RealInputGuiTest = QtMainWindowTest;

TEST_F(RealInputGuiTest, RealRightClicksGiveOneRightButtonDownAndADoubleClickGivesOne) {
  struct Case {
    const char* name;
    std::optional<ControlId> control;  // none for the background
    int clicks;                        // clicks 60 ms apart, well inside the double-click time
    int expected;
  };
  const Case cases[] = {
      {"background", std::nullopt, 1, 1},       {"PreviewView (disabled)", PreviewView, 1, 1},
      {"TestButton", TestButton, 1, 1},         {"KeepRed", KeepRed, 1, 1},
      {"PickSwatch", PickSwatch, 1, 1},         {"background twice", std::nullopt, 2, 1},
      {"PreviewView twice", PreviewView, 2, 1},
  };
  const int doubleClickMs = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  SeenInput seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first click of the case must not complete a double click with the
    // last click of the case before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.msSinceLastPress() > doubleClickMs; }, doubleClickMs + 5000));
    const QPoint client = !c.control ? QPoint(790, 370) : control(*c.control)->geometry().topLeft() + QPoint(8, 8);
    const QPoint at = window()->mapToGlobal(client);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}));
    ASSERT_TRUE(xdotool({"click", "--repeat", QString::number(c.clicks), "--delay", "60", "3"}));
    // The X server hands out its input in order: once a later move has
    // reached the window, so have the clicks.
    const QPoint marker = at + QPoint(3, 3);
    ASSERT_TRUE(xdotool({"mousemove", QString::number(marker.x()), QString::number(marker.y())}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.lastMove() == marker; }, 5000)) << "the input did not arrive";
    EXPECT_EQ(countOfKind(takeQueuedEvents(toolkit()), UiEventKind::PickColor), c.expected);
  }
}

}  // namespace
}  // namespace zelvane
