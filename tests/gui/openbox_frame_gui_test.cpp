// MainWindow's frame under a real window manager, Openbox, on a display of
// its own (its own CTest entry starts an Xvfb for it; the tests start and stop
// Openbox): the window manager hints ask for no maximise, the sizing border
// resizes the window by a real drag of the mouse, and no control moves.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>

#include "gui_support.h"
#include "x_client.h"

namespace zelvane {
namespace {

bool xdotool(const QStringList& arguments) { return QProcess::execute("xdotool", arguments) == 0; }

bool openboxReady() {
  return !propertyItems(rootWindow(), "_NET_SUPPORTING_WM_CHECK").empty() && hasProperty(rootWindow(), "_OB_THEME");
}

class OpenboxFrameGuiTest : public QtMainWindowTest {
 protected:
  // One Openbox for the tests, as a desktop has one for its windows.
  static void SetUpTestSuite() {
    windowManager_ = new QProcess;
    windowManager_->setProcessChannelMode(QProcess::MergedChannels);
    windowManager_->start("openbox", {"--sm-disable", "--replace"});
    if (!windowManager_->waitForStarted(10000)) return;
    // A window manager that runs names itself on the root window; Openbox
    // names its theme once that is loaded, just before it manages windows.
    // A window shown between the two waits unframed while Openbox loads its
    // fonts, which on a busy machine with a fresh font cache takes long.
    (void)QTest::qWaitFor([] { return openboxReady(); }, 60000);
  }

  static void TearDownTestSuite() {
    windowManager_->terminate();
    windowManager_->waitForFinished(10000);
    delete windowManager_;
    windowManager_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(windowManager_->state(), QProcess::Running)
        << "openbox cannot start: " << windowManager_->readAll().toStdString();
    ASSERT_TRUE(openboxReady()) << "openbox did not take the display: " << windowManager_->readAll().toStdString();
    QtMainWindowTest::SetUp();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
          return frameOf(window()->winId()) != window()->winId() &&
                 propertyItems(window()->winId(), "_NET_FRAME_EXTENTS").size() == 4 &&
                 window()->frameGeometry() != window()->geometry();
        },
        20000))
        << "openbox did not frame the window: " << windowManager_->readAll().toStdString();
  }

  // The client area as the screen shows it, 800 x 380 from its corner.
  QImage shownClientArea() const {
    const QPoint corner = window()->mapToGlobal(QPoint(0, 0));
    return window()->screen()->grabWindow(0, corner.x(), corner.y(), 800, 380).toImage();
  }

  // Drags the frame's bottom-right corner by (dx, dy) with the X server's
  // own mouse, and waits until the client has the size that gives.
  void dragCorner(int dx, int dy) {
    const QSize wanted = window()->size() + QSize(dx, dy);
    const QRect frame = window()->frameGeometry();
    const QPoint from = frame.bottomRight() - QPoint(2, 2);
    // Openbox takes the first motion past its drag threshold as the start of
    // the resize and the motions after it as its size, as a hand moves.
    const QPoint start = from + QPoint(dx > 0 ? 8 : -8, dy > 0 ? 8 : -8);
    const QPoint to = from + QPoint(dx, dy);
    auto at = [](QPoint p) { return QStringList{QString::number(p.x()), QString::number(p.y())}; };
    ASSERT_TRUE(xdotool(QStringList{"mousemove", "--sync"} + at(from) + QStringList{"mousedown", "1"}));
    ASSERT_TRUE(xdotool(QStringList{"mousemove", "--sync"} + at(start)));
    ASSERT_TRUE(xdotool(QStringList{"mousemove", "--sync"} + at(to)));
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window()->size() == wanted; }, 10000))
        << "the client is " << window()->width() << " x " << window()->height() << ", not " << wanted.width() << " x "
        << wanted.height();
  }

  void expectEveryControlInPlace() {
    for (const ControlLayout& layout : mainWindowControls()) {
      SCOPED_TRACE(layout.name);
      EXPECT_EQ(control(layout.id)->geometry(), QRect(layout.x, layout.y, layout.width, layout.height));
    }
  }

  static QProcess* windowManager_;
};

QProcess* OpenboxFrameGuiTest::windowManager_ = nullptr;

// _MOTIF_WM_HINTS, as Motif defines it: flags, functions, decorations.
constexpr unsigned long kFunctionsGiven = 1, kDecorationsGiven = 2;
struct MotifBit {
  const char* name;
  bool decoration;  // else a function
  unsigned long bit;
  bool wanted;
};
constexpr MotifBit kMotifBits[] = {
    {"all functions", false, 0x01, false},
    {"resize", false, 0x02, true},
    {"move", false, 0x04, true},
    {"minimise", false, 0x08, true},
    {"maximise", false, 0x10, false},
    {"close", false, 0x20, true},
    {"all decorations", true, 0x01, false},
    {"border", true, 0x02, true},
    {"resize handles", true, 0x04, true},
    {"title", true, 0x08, true},
    {"window menu", true, 0x10, true},
    {"minimise box", true, 0x20, true},
    {"maximise box", true, 0x40, false},
};

TEST_F(OpenboxFrameGuiTest, DISABLED_TheHintsAskForASizingBorderAndNoMaximise) {
  const std::vector<unsigned long> hints = propertyItems(window()->winId(), "_MOTIF_WM_HINTS");
  ASSERT_GE(hints.size(), 3u) << "no _MOTIF_WM_HINTS";
  EXPECT_EQ(hints[0] & (kFunctionsGiven | kDecorationsGiven), kFunctionsGiven | kDecorationsGiven);
  for (const MotifBit& bit : kMotifBits) {
    SCOPED_TRACE(bit.name);
    EXPECT_EQ((hints[bit.decoration ? 2 : 1] & bit.bit) != 0, bit.wanted);
  }
  // Openbox takes the sizing border: it offers to resize (and, as it does
  // for every window it can resize, to maximise).
  std::vector<std::string> actions;
  for (unsigned long atom : propertyItems(window()->winId(), "_NET_WM_ALLOWED_ACTIONS"))
    actions.push_back(atomName(atom));
  for (const char* action :
       {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE"}) {
    EXPECT_NE(std::find(actions.begin(), actions.end(), action), actions.end()) << action;
  }
  // No limit on the size in WM_NORMAL_HINTS: no minimum above 1 x 1, no maximum.
  EXPECT_EQ(window()->minimumSize(), QSize(0, 0));
  EXPECT_EQ(window()->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(OpenboxFrameGuiTest, DISABLED_DraggingTheSizingBorderResizesTheWindowAndMovesNoControl) {
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  ASSERT_EQ(window()->size(), QSize(800, 380));
  const QPoint corner = window()->mapToGlobal(QPoint(0, 0));
  const QImage before = shownClientArea();
  ASSERT_FALSE(before.isNull());

  dragCorner(150, 80);
  expectEveryControlInPlace();
  EXPECT_EQ(window()->mapToGlobal(QPoint(0, 0)), corner) << "the client's corner moved";
  QImage after;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (after = shownClientArea()) == before; }, 5000))
      << "the controls look different after the resize";

  // Smaller than the layout: the controls keep their places and are cut by
  // the window's edge.
  dragCorner(-450, -230);
  expectEveryControlInPlace();
}

// The buttons Openbox draws in a frame's title bar, left to right: the small
// square parts of the frame above the client.
std::vector<FramePart> titleButtons(unsigned long client, int titleHeight) {
  std::vector<FramePart> buttons;
  for (const FramePart& part : viewableFrameParts(frameOf(client), client))
    if (part.width == part.height && part.width > 4 && part.y + part.height <= titleHeight) buttons.push_back(part);
  std::sort(buttons.begin(), buttons.end(), [](const FramePart& a, const FramePart& b) { return a.x < b.x; });
  return buttons;
}

// What the README says Openbox does: it draws a maximise button for every
// window it may resize, hints or not (it reads from the Motif hints only
// whether to move, to resize and to decorate at all), and its maximise fills
// the screen's free area without moving a control.
TEST_F(OpenboxFrameGuiTest, DISABLED_OpenboxDrawsItsMaximiseButtonAnywayAndMaximiseMovesNoControl) {
  const std::vector<unsigned long> extents = propertyItems(window()->winId(), "_NET_FRAME_EXTENTS");
  ASSERT_EQ(extents.size(), 4u);
  const int titleHeight = static_cast<int>(extents[2]);
  // A window that asks for every button, framed by the same Openbox.
  QWidget asksForAll;
  asksForAll.setWindowTitle("asks for every button");
  asksForAll.setGeometry(20, 500, 400, 200);
  asksForAll.show();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return propertyItems(asksForAll.winId(), "_NET_FRAME_EXTENTS").size() == 4; }, 20000));
  const std::vector<FramePart> ours = titleButtons(window()->winId(), titleHeight);
  const std::vector<FramePart> all = titleButtons(asksForAll.winId(), titleHeight);
  ASSERT_GE(all.size(), 3u) << "no minimise, maximise and close buttons in Openbox's frame";
  EXPECT_EQ(ours.size(), all.size()) << "Openbox now leaves a button out: the README's Frame paragraph is out of date";
  asksForAll.close();

  // The default title layout ends with iconify, maximise, close.
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  const QImage before = shownClientArea();
  const FramePart maximise = ours[ours.size() - 2];
  const QPoint at =
      window()->frameGeometry().topLeft() + QPoint(maximise.x + maximise.width / 2, maximise.y + maximise.height / 2);
  ASSERT_TRUE(xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
  const QRect free = window()->screen()->availableGeometry();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window()->frameGeometry().size() == free.size(); }, 10000))
      << "the frame is " << window()->frameGeometry().width() << " x " << window()->frameGeometry().height();
  expectEveryControlInPlace();
  QImage after;
  EXPECT_TRUE(QTest::qWaitFor([&] { return (after = shownClientArea()) == before; }, 5000))
      << "the controls look different after maximise";
}

}  // namespace
}  // namespace zelvane
