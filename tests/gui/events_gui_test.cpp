// The event source on the real Qt layer: right presses, double clicks, the
// controls' reports and the close request, as the loop receives them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWindow>
#include <optional>

#include "gui_support.h"
#include "platform/file_system.h"
#include "ui/event_loop.h"
#include "x_client.h"

namespace zelvane {
namespace {

using EventsGuiTest = QtMainWindowTest;

// A point of the client area over the given control, or over nothing.
struct PressPlace {
  const char* name;
  std::optional<ControlId> control;  // none for the window's background
  QPoint offset;                     // inside the control, or the client point for the background
};

const PressPlace kPressPlaces[] = {
    {"background", std::nullopt, {790, 370}},
    {"PreviewView (disabled)", PreviewView, {100, 100}},
    {"ClassFrame", ClassFrame, {300, 200}},
    {"TestButton", TestButton, {20, 15}},
    {"BrowseButton", BrowseButton, {20, 15}},
    {"KeepRed check box", KeepRed, {10, 12}},
    {"CorrectionCheck", CorrectionCheck, {30, 12}},
    {"PickSwatch", PickSwatch, {17, 12}},
    {"PathField", PathField, {100, 15}},
};

QPoint clientPoint(QtToolkit& toolkit, const PressPlace& place) {
  if (!place.control) return place.offset;
  return toolkit.control(*place.control)->geometry().topLeft() + place.offset;
}

TEST_F(EventsGuiTest, OneRightPressAnywhereInTheClientAreaGivesExactlyOnePick) {
  for (const PressPlace& place : kPressPlaces) {
    SCOPED_TRACE(place.name);
    const QPoint at = clientPoint(toolkit(), place);
    QTest::mousePress(window()->windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseRelease(window()->windowHandle(), Qt::RightButton, {}, at);
    const std::vector<UiEvent> events = takeQueuedEvents(toolkit());
    EXPECT_EQ(countOfKind(events, UiEventKind::PickColor), 1);
    // A right press clicks no button and ticks no box.
    for (const UiEvent& event : events) {
      if (event.kind != UiEventKind::Control) continue;
      EXPECT_EQ(event.control, PathField);
    }
  }
}

TEST_F(EventsGuiTest, RightDoubleClickGivesOnePickAndSlowPressesGiveTwo) {
  for (const PressPlace& place : kPressPlaces) {
    if (place.control == PathField) continue;  // its context menu takes the second press
    SCOPED_TRACE(place.name);
    const QPoint at = clientPoint(toolkit(), place);
    QTest::mouseDClick(window()->windowHandle(), Qt::RightButton, {}, at);
    EXPECT_EQ(countOfKind(takeQueuedEvents(toolkit()), UiEventKind::PickColor), 1);

    // Two presses further apart than a double click are two presses.
    QTest::mouseClick(window()->windowHandle(), Qt::RightButton, {}, at);
    QTest::mouseClick(window()->windowHandle(), Qt::RightButton, {}, at);
    EXPECT_EQ(countOfKind(takeQueuedEvents(toolkit()), UiEventKind::PickColor), 2);
  }
}

TEST_F(EventsGuiTest, LeftPressesGiveNoPick) {
  QTest::mouseClick(window()->windowHandle(), Qt::LeftButton, {}, QPoint(790, 370));
  EXPECT_TRUE(takeQueuedEvents(toolkit()).empty());
}

const ControlId kCheckBoxes[] = {KeepRed,  KeepOrange, KeepYellow, KeepGreen,
                                 KeepCyan, KeepBlue,   KeepViolet, CorrectionCheck};

// A left click on the box itself, through the window as a user's click comes.
void clickBox(QWidget* window, QWidget* box) {
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, box->geometry().topLeft() + QPoint(10, 12));
}

TEST_F(EventsGuiTest, CheckBoxClickReportsItsIdAfterTheTickChanged) {
  for (ControlId id : kCheckBoxes) {
    SCOPED_TRACE(testing::Message() << "check box " << id);
    auto* box = qobject_cast<QCheckBox*>(control(id));
    ASSERT_NE(box, nullptr);
    for (bool expectedTick : {true, false}) {
      clickBox(window(), box);
      std::vector<UiEvent> events = takeQueuedEvents(toolkit());
      std::erase_if(events, [](const UiEvent& e) { return e.kind != UiEventKind::Control; });
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].control, id);
      // What the loop reads while it handles the event.
      EXPECT_EQ(toolkit().isChecked(id), expectedTick);
    }
  }
}

// The loop may take the event the moment it is queued and read the ticks
// then, so the tick must have changed before the event is queued. The tick is
// noted at each signal the box sends during the click, every one heard after
// the toolkit's own handler of that signal: the first that finds the event
// queued sees the tick as it stood when the event was queued.
TEST_F(EventsGuiTest, TheTickHasChangedWhenTheEventIsQueued) {
  for (ControlId id : kCheckBoxes) {
    SCOPED_TRACE(testing::Message() << "check box " << id);
    auto* box = qobject_cast<QCheckBox*>(control(id));
    ASSERT_NE(box, nullptr);
    // Clicking the box moves no focus, so the click's is the only event.
    box->setFocus(Qt::OtherFocusReason);
    std::optional<int> tickWhenQueued;
    const auto note = [&] {
      if (!tickWhenQueued && toolkit().pendingEvents() > 0) tickWhenQueued = box->isChecked() ? 1 : 0;
    };
    QObject listener;  // its connections end with it
    QObject::connect(box, &QAbstractButton::pressed, &listener, note);
    QObject::connect(box, &QAbstractButton::released, &listener, note);
    QObject::connect(box, &QAbstractButton::toggled, &listener, note);
    QObject::connect(box, &QCheckBox::stateChanged, &listener, note);
    QObject::connect(box, &QAbstractButton::clicked, &listener, note);
    for (bool expectedTick : {true, false}) {
      takeQueuedEvents(toolkit());
      tickWhenQueued.reset();
      clickBox(window(), box);
      ASSERT_TRUE(tickWhenQueued.has_value()) << "the click queued no event";
      EXPECT_EQ(*tickWhenQueued, expectedTick);
    }
  }
}

TEST_F(EventsGuiTest, ButtonClicksReportTheirIds) {
  for (ControlId id : {TestButton, SaveButton, ResetButton, BrowseButton}) {
    SCOPED_TRACE(testing::Message() << "button " << id);
    QTest::mouseClick(control(id), Qt::LeftButton);
    std::vector<UiEvent> events = takeQueuedEvents(toolkit());
    std::erase_if(events, [](const UiEvent& e) { return e.kind != UiEventKind::Control; });
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].control, id);
  }
}

TEST_F(EventsGuiTest, PathFieldReportsTextChangesAndFocus) {
  window_->showPath("/home/user/pictures/flower.bmp");
  std::vector<UiEvent> events = takeQueuedEvents(toolkit());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, UiEventKind::Control);
  EXPECT_EQ(events[0].control, PathField);
  EXPECT_EQ(qobject_cast<QLineEdit*>(control(PathField))->text(), QString("/home/user/pictures/flower.bmp"));

  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  control(KeepRed)->setFocus();
  takeQueuedEvents(toolkit());
  control(PathField)->setFocus();  // gains the focus
  control(KeepRed)->setFocus();    // loses it
  events = takeQueuedEvents(toolkit());
  ASSERT_EQ(events.size(), 2u);
  for (const UiEvent& event : events) EXPECT_EQ(event.control, PathField);
}

bool aMenuIsVisible() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMenu*>(top) && top->isVisible()) return true;
  }
  return false;
}

// A color pick over the path field must see the field, not its context menu:
// the menu opens once the loop has taken the press and run its command.
TEST_F(EventsGuiTest, PathFieldMenuOpensOnlyAfterTheLoopTookTheRightPress) {
  const QPoint at = control(PathField)->geometry().center();
  QTest::mousePress(window()->windowHandle(), Qt::RightButton, {}, at);
  QTest::mouseRelease(window()->windowHandle(), Qt::RightButton, {}, at);
  handlePendingEvents();
  EXPECT_FALSE(aMenuIsVisible());
  EXPECT_EQ(toolkit().waitEvent().kind, UiEventKind::PickColor);
  handlePendingEvents();
  EXPECT_FALSE(aMenuIsVisible());

  // Once the menu is up it is closed, and so is the window, which ends the
  // waits below; without a menu the window is closed all the same.
  const WhenReady closer(
      aMenuIsVisible,
      [this] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
          if (qobject_cast<QMenu*>(top)) top->close();
        }
        window()->close();
      },
      [this] { window()->close(); });
  // The next wait opens the menu, then ends with the close request.
  UiEvent event;
  do event = toolkit().waitEvent();
  while (event.kind != UiEventKind::CloseRequest);
  EXPECT_TRUE(closer.acted()) << "the menu did not open";
}

TEST_F(EventsGuiTest, WindowSystemCloseRequestIsQueuedAndDoesNotClose) {
  ASSERT_TRUE(sendDeleteWindow(window()->winId()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return toolkit().pendingEvents() > 0; }, 3000));
  const std::vector<UiEvent> events = takeQueuedEvents(toolkit());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, UiEventKind::CloseRequest);
  EXPECT_TRUE(window()->isVisible());
}

TEST_F(EventsGuiTest, ClosingDropsTheQueuedEvents) {
  clickBox(window(), control(KeepRed));
  QTest::mouseClick(control(TestButton), Qt::LeftButton);
  ASSERT_TRUE(toolkit().isChecked(KeepRed));
  ASSERT_GT(toolkit().pendingEvents(), 0u);
  window_->close();
  EXPECT_EQ(toolkit().pendingEvents(), 0u);
  EXPECT_EQ(toolkit().window(), nullptr);
  // The ticked box went with its window.
  EXPECT_FALSE(toolkit().isChecked(KeepRed));
}

// The whole program on a display: the loop runs until the window system asks
// the window to close, then the program ends with 0.
TEST(EventLoopGuiTest, LoopEndsWithZeroOnTheWindowSystemsCloseRequest) {
  const std::unique_ptr<QtSession> session = startTestSession();
  ASSERT_NE(session, nullptr);
  PosixFileSystem files;
  bool sawWindow = false;
  // Once the window is on the screen: a click that must be ignored, then the
  // window system's close request.
  const WhenReady closer(
      [&] {
        QWidget* top = session->toolkit().window();
        return top && top->windowHandle() && top->windowHandle()->isExposed();
      },
      [&] {
        QWidget* top = session->toolkit().window();
        const unsigned long window = findWindowByName("Zelvane v 0.1 ", 3000);
        sawWindow = window != 0;
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton);
        if (sawWindow) sendDeleteWindow(window);
        else top->close();  // do not leave the loop waiting
      },
      [&] {
        if (QWidget* top = session->toolkit().window()) top->close();
      });
  EXPECT_EQ(runMainWindow(session->toolkit(), session->dialogs(), session->screen(), files, Readers()), 0);
  EXPECT_TRUE(sawWindow);
  handlePendingEvents();
  for (QWidget* top : QApplication::topLevelWidgets()) {
    EXPECT_NE(top->windowTitle(), QString("Zelvane v 0.1 "));
  }
}

}  // namespace
}  // namespace zelvane
