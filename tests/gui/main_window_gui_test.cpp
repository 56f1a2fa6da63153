// MainWindow on the real Qt layer: the window, its controls, the
// keyboard, the swatch and the preview as the screen shows them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <future>
#include <optional>

#include "core/picture.h"
#include "gui_support.h"
#include "platform/qt/image_view.h"

namespace zelvane {
namespace {

using Kind = ControlKind;

// One row of the control table: the control's id, the widget kind it must be, its geometry in the
// window's client coordinates as x, y, width, height, its caption and its tooltip, where an empty
// string means no text or no tooltip is expected.
struct ExpectedControl {
  ControlId id;
  Kind kind;
  QRect geometry;
  const char* text;
  const char* tooltip;
};

// Holds every direct child widget of the window. The test below also counts the window's direct
// children against this table, so a new control needs a new row here.
const ExpectedControl kExpected[] = {
    {PreviewView, Kind::ImageView, {380, 40, 380, 295}, "", ""},
    {ClassFrame,
     Kind::GroupFrame,
     {15, 5, 355, 235},
     "Select color          color correction (Use the right mouse button)",
     ""},
    {KeepRed, Kind::CheckBox, {35, 25, 170, 25}, "Red", ""},
    {CorrectionCheck, Kind::CheckBox, {205, 25, 75, 25}, "color correction", "color correction"},
    {PickSwatch, Kind::ColorSwatch, {275, 25, 35, 25}, "     ", ""},
    {KeepOrange, Kind::CheckBox, {35, 55, 170, 25}, "Orange", ""},
    {KeepYellow, Kind::CheckBox, {35, 85, 170, 25}, "Yellow", ""},
    {KeepGreen, Kind::CheckBox, {35, 115, 170, 25}, "Green", ""},
    {KeepCyan, Kind::CheckBox, {35, 145, 170, 25}, "Cyan", ""},
    {KeepBlue, Kind::CheckBox, {35, 175, 170, 25}, "Blue", ""},
    {KeepViolet, Kind::CheckBox, {35, 205, 170, 25}, "Violet", ""},
    {TestButton, Kind::PushButton, {35, 250, 160, 30}, "Test", "View test (Ctrl+T)"},
    {SaveButton, Kind::PushButton, {15, 315, 355, 30}, "Save", "Save to File (Ctrl+S)"},
    {ResetButton, Kind::PushButton, {195, 250, 160, 30}, "Reset", "The initial state of the image (Ctrl+R)"},
    {PathField, Kind::ReadOnlyField, {385, 5, 320, 30}, "", ""},
    {BrowseButton, Kind::PushButton, {720, 5, 45, 30}, "...", "Open an image file (Ctrl+O)"},
};

// These are the stops Tab is expected to visit, in order, starting from KeepRed. PreviewView,
// ClassFrame and PickSwatch are not among them.
const ControlId kTabOrder[] = {KeepRed,    CorrectionCheck, KeepOrange, KeepYellow,  KeepGreen, KeepCyan,    KeepBlue,
                               KeepViolet, TestButton,      SaveButton, ResetButton, PathField, BrowseButton};

// What the Qt widget is, in the terms of the control table.
bool isKind(QWidget* widget, Kind kind) {
  // ImageView is checked with dynamic_cast rather than qobject_cast, which works from the C++ type
  // alone without Qt's meta-object data.
  switch (kind) {
    case Kind::ImageView: return dynamic_cast<ImageView*>(widget) != nullptr;
    case Kind::GroupFrame: return qobject_cast<QGroupBox*>(widget) != nullptr;
    case Kind::CheckBox: return qobject_cast<QCheckBox*>(widget) != nullptr;
    // The swatch is a plain QLabel: its caption is blanks and its background carries the color.
    case Kind::ColorSwatch: return qobject_cast<QLabel*>(widget) != nullptr;
    case Kind::PushButton: return qobject_cast<QPushButton*>(widget) != nullptr;
    case Kind::ReadOnlyField: {
      auto* field = qobject_cast<QLineEdit*>(widget);
      // An editable QLineEdit does not count as a read-only field.
      return field && field->isReadOnly();
    }
  }
  // Reached only for a value outside the enumeration; it gives the function a return on every
  // path.
  return false;
}

QString textOf(QWidget* widget) {
  if (auto* frame = qobject_cast<QGroupBox*>(widget)) return frame->title();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* field = qobject_cast<QLineEdit*>(widget)) return field->text();
  // Any other widget, such as the image view, yields an empty string, which matches the table's
  // empty entries.
  return {};
}

// A 24-bit picture of one color.
Picture plainPicture(int width, int height, QColor color) {
  // Each pixel takes three bytes in red, green, blue order, so the pointer steps by 3; a row 120
  // pixels wide fills 360 bytes.
  Picture picture = Picture::make(width, height, PixelFormat::Rgb).value();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = picture.writableRow(y);
    for (int x = 0; x < width; ++x, p += 3) {
      p[0] = static_cast<std::uint8_t>(color.red());
      p[1] = static_cast<std::uint8_t>(color.green());
      p[2] = static_cast<std::uint8_t>(color.blue());
    }
  }
  return picture;
}

class MainWindowGuiTest : public QtMainWindowTest {
 protected:
  // A picture of one color, shown in the preview.
  void showPicture(int width, int height, QColor color) {
    const Picture picture = plainPicture(width, height, color);
    // The picture ends with this call, so whatever the view shows afterwards must come from what
    // it kept of it.
    window_->showPreview(&picture);
  }
};

TEST_F(MainWindowGuiTest, WindowHasTitleClientSizePlaceAndNoMaximizeBox) {
  EXPECT_EQ(window()->windowTitle(), QString("Zelvane v 0.1 "));
  EXPECT_EQ(window()->size(), QSize(800, 380));
  // With no window manager there is no frame: the client starts at the corner.
  EXPECT_EQ(window()->mapToGlobal(QPoint(0, 0)), QPoint(582, 17));
  // The maximise hint must be off while the minimise and close hints stay on.
  const Qt::WindowFlags flags = window()->windowFlags();
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  // A sizing border with no limits: any size, smaller or larger.
  EXPECT_EQ(window()->minimumSize(), QSize(0, 0));
  EXPECT_EQ(window()->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  // The window icon must offer a 48 x 48 size among its sizes.
  EXPECT_TRUE(window()->windowIcon().availableSizes().contains(QSize(48, 48)));
}

TEST_F(MainWindowGuiTest, EveryControlHasItsKindPlaceTextAndTooltip) {
  for (const ExpectedControl& expected : kExpected) {
    // Each failure is tagged with the control's id, so a failing row can be told apart from the
    // others.
    SCOPED_TRACE(testing::Message() << "control " << expected.id);
    QWidget* widget = control(expected.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(isKind(widget, expected.kind));
    EXPECT_EQ(widget->geometry(), expected.geometry);
    // Controls drawn inside the frame's rectangle are still children of the window, not of the
    // group box.
    EXPECT_EQ(widget->parentWidget(), window());
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(textOf(widget), QString(expected.text));
    EXPECT_EQ(widget->toolTip(), QString(expected.tooltip));
    // The desktop's font, but for the frame's long caption, made smaller to
    // fit (DesktopGuiTest checks by how much).
    if (expected.id != ClassFrame) {
      EXPECT_EQ(widget->font(), window()->font());
    } else {
      EXPECT_EQ(widget->font().family(), window()->font().family());
      EXPECT_LE(widget->font().pointSizeF(), window()->font().pointSizeF());
    }
    if (expected.kind == Kind::CheckBox) {
      // Every check box in the table, the seven colors and the correction box, starts unchecked.
      EXPECT_FALSE(toolkit().isChecked(expected.id));
    }
    // The preview is the only control that starts disabled.
    EXPECT_EQ(widget->isEnabled(), expected.id != PreviewView);
  }
  // No control beyond those.
  EXPECT_EQ(window()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), qsizetype(std::size(kExpected)));
}

TEST_F(MainWindowGuiTest, TabAndShiftTabWalkTheControlsInCreationOrderAndWrap) {
  // Key clicks move focus only in the active window, so the test waits for activation first.
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  const int count = static_cast<int>(std::size(kTabOrder));
  // Focus starts on the first stop, and each Tab moves one stop on; step % count wraps, so with 13
  // stops step 13 lands back on KeepRed.
  control(kTabOrder[0])->setFocus(Qt::OtherFocusReason);
  for (int step = 1; step <= count; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    const ControlId expected = kTabOrder[step % count];
    SCOPED_TRACE(testing::Message() << "Tab step " << step << " expects control " << expected);
    EXPECT_EQ(QApplication::focusWidget(), control(expected));
  }
  for (int step = 1; step <= count; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // This walks backwards from KeepRed: step 1 gives (13 - 1) % 13 = 12, BrowseButton, and step
    // 13 gives (13 - 0) % 13 = 0, KeepRed again.
    const ControlId expected = kTabOrder[(count - step % count) % count];
    SCOPED_TRACE(testing::Message() << "Shift+Tab step " << step << " expects control " << expected);
    EXPECT_EQ(QApplication::focusWidget(), control(expected));
  }
}

TEST_F(MainWindowGuiTest, EnterOnAFocusedButtonDoesNothingWhileSpacePressesIt) {
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  for (ControlId id : {TestButton, SaveButton, ResetButton, BrowseButton}) {
    SCOPED_TRACE(testing::Message() << "button " << id);
    control(id)->setFocus(Qt::TabFocusReason);
    // This drains whatever the focus change queued, so only the key clicks' events are counted
    // below.
    takeQueuedEvents(toolkit());
    QTest::keyClick(control(id), Qt::Key_Return);
    QTest::keyClick(control(id), Qt::Key_Enter);
    // Neither Return nor the keypad's Enter may produce a control event.
    EXPECT_EQ(countOfKind(takeQueuedEvents(toolkit()), UiEventKind::Control), 0);
    QTest::keyClick(control(id), Qt::Key_Space);
    const std::vector<UiEvent> events = takeQueuedEvents(toolkit());
    // Space must queue exactly one event, a control event naming the focused button.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, UiEventKind::Control);
    EXPECT_EQ(events[0].control, id);
  }
}

TEST_F(MainWindowGuiTest, FocusComesBackToItsControlWhenTheWindowIsActivatedAgain) {
  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  control(SaveButton)->setFocus(Qt::TabFocusReason);

  // A second top-level window takes activation, and with it the keyboard focus, away from the main
  // window.
  QWidget other;
  other.setGeometry(100, 500, 200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_NE(QApplication::focusWidget(), control(SaveButton));

  window()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
  // After reactivation, focus returns to the control that last had it inside the window.
  EXPECT_EQ(QApplication::focusWidget(), control(SaveButton));
}

TEST_F(MainWindowGuiTest, TooltipShowsWhileAnotherWindowIsActive) {
  // The main window stays inactive for the whole test, so the tooltip is shown to a window without
  // focus.
  QWidget other;
  other.setGeometry(100, 500, 200, 100);
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

  QWidget* button = control(TestButton);
  QTest::mouseMove(window()->windowHandle(), button->geometry().center());
  // A second move, one pixel on, gives a motion inside the button after the first move entered it.
  QTest::mouseMove(window()->windowHandle(), button->geometry().center() + QPoint(1, 0));
  // The test waits up to 3000 ms for the tooltip's delay to pass.
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000));
  EXPECT_EQ(QToolTip::text(), QString("View test (Ctrl+T)"));

  // The tooltip is a window of the program: a right press on it picks too.
  takeQueuedEvents(toolkit());
  QWidget* tip = nullptr;
  // The tip is found by its Qt class name QTipLabel among the visible top-level widgets; if
  // several match, the last one wins.
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible() && top->inherits("QTipLabel")) tip = top;
  }
  ASSERT_NE(tip, nullptr);
  // A right click at (3, 3) inside the tip must queue exactly one PickColor event.
  QTest::mouseClick(tip->windowHandle(), Qt::RightButton, {}, QPoint(3, 3));
  EXPECT_EQ(countOfKind(takeQueuedEvents(toolkit()), UiEventKind::PickColor), 1);
  QToolTip::hideText();
}

// The status line lies along the window's foot, under every control and
// inside the window, shows its text whole or in its tooltip, and is hidden
// by "".
TEST_F(MainWindowGuiTest, StatusLineShowsItsTextBelowTheControlsAndHides) {
  EXPECT_EQ(window()->findChild<QLabel*>("StatusLine"), nullptr) << "made only when first shown";
  // Empty text before any status has been shown still makes no label.
  window_->showStatus("");
  EXPECT_EQ(window()->findChild<QLabel*>("StatusLine"), nullptr);
  const std::string text = "clear.png: transparent parts are drawn over white";
  window_->showStatus(text);
  auto* line = window()->findChild<QLabel*>("StatusLine");
  ASSERT_NE(line, nullptr);
  // Showing the line may happen later, so the test polls for up to 5000 ms.
  EXPECT_TRUE(QTest::qWaitFor([line] { return line->isVisible(); }, 5000));
  EXPECT_EQ(line->text().toStdString(), text);
  // The tooltip carries the full text, so text too long for the line can still be read.
  EXPECT_EQ(line->toolTip().toStdString(), text);
  EXPECT_TRUE(window()->rect().contains(line->geometry())) << "inside the window";
  // mainWindowControls gives each control's id with a name, and the name labels the failure.
  for (const ControlLayout& c : mainWindowControls())
    EXPECT_FALSE(line->geometry().intersects(control(c.id)->geometry())) << c.name;
  // Empty text hides the existing label rather than removing it, so the same pointer is polled
  // until it is hidden.
  window_->showStatus("");
  EXPECT_TRUE(QTest::qWaitFor([line] { return !line->isVisible(); }, 5000));
}

TEST_F(MainWindowGuiTest, SwatchShowsTheWindowBackgroundThenTheSetColorThenTheBackgroundAgain) {
  const QPoint swatch = control(PickSwatch)->geometry().center();
  const QColor windowColor = window()->palette().color(QPalette::Window);
  // background() and the palette's Window color must agree, and the swatch starts out showing that
  // color.
  EXPECT_EQ(background(), windowColor);
  EXPECT_EQ(clientPixel(swatch), windowColor);

  struct Case {
    std::optional<PackedColor> color;  // none: the window's own background
    QColor shown;
  };
  // A PackedColor keeps red in its low byte and blue in its high byte: 0x204060 shows red 0x60,
  // green 0x40, blue 0x20.
  const Case cases[] = {
      {0x0000FF, QColor(255, 0, 0)},  // red sits in the low byte
      {0xFF0000, QColor(0, 0, 255)}, {0x204060, QColor(0x60, 0x40, 0x20)}, {std::nullopt, windowColor},
      {0x00FF00, QColor(0, 255, 0)}, {std::nullopt, windowColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "color " << (c.color ? static_cast<long>(*c.color) : -1L));
    // nullopt returns the swatch to the window's background.
    window_->showPickedColor(c.color);
    EXPECT_EQ(clientPixelOnceItIs(swatch, c.shown), c.shown);
    // The whole 35 x 25 area, under the five blanks too.
    EXPECT_EQ(clientPixelOnceItIs(control(PickSwatch)->geometry().topLeft(), c.shown), c.shown);
    // QRect::bottomRight is (x + w - 1, y + h - 1), which for the swatch at 275, 25 of 35 x 25 is
    // (309, 49), its last pixel.
    EXPECT_EQ(clientPixelOnceItIs(control(PickSwatch)->geometry().bottomRight(), c.shown), c.shown);
  }
}

TEST_F(MainWindowGuiTest, PreviewTakesEachPictureSizeAndTheFreedAreaShowsTheBackground) {
  const QColor windowColor = background();
  const QRect box(380, 40, 380, 295);
  EXPECT_EQ(control(PreviewView)->geometry(), box);
  // With no picture yet, the preview's box shows the background.
  EXPECT_EQ(clientPixel(box.center()), windowColor);

  const QColor red(200, 30, 40), blue(10, 90, 250);
  showPicture(393, 295, red);
  // The view takes the picture's size even past the table's box: 393 pixels wide ends at x 772,
  // beyond the box's 760.
  EXPECT_EQ(control(PreviewView)->geometry(), QRect(380, 40, 393, 295));
  EXPECT_EQ(clientPixelOnceItIs(QPoint(380, 40), red), red);
  // Both corners are checked; the last pixel sits at width - 1 and height - 1, here (772, 334).
  EXPECT_EQ(clientPixelOnceItIs(QPoint(380 + 392, 40 + 294), red), red);
  // The disabled view does not gray its picture.
  EXPECT_FALSE(control(PreviewView)->isEnabled());

  showPicture(120, 80, blue);
  EXPECT_EQ(control(PreviewView)->geometry(), QRect(380, 40, 120, 80));
  EXPECT_EQ(clientPixelOnceItIs(QPoint(380 + 119, 40 + 79), blue), blue);
  // The freed points lie just right of and just below the new 120 x 80 picture, inside the old
  // area, and at the old far corner. Each must show the background.
  for (QPoint freed : {QPoint(380 + 120, 40), QPoint(380, 40 + 80), QPoint(700, 300), QPoint(380 + 392, 40 + 294)}) {
    SCOPED_TRACE(testing::Message() << "freed point " << freed.x() << "," << freed.y());
    EXPECT_EQ(clientPixelOnceItIs(freed, windowColor), windowColor);
  }

  // No picture: the size stays, nothing is drawn.
  window_->showPreview(nullptr);
  EXPECT_EQ(control(PreviewView)->geometry(), QRect(380, 40, 120, 80));
  // A point inside the 120 x 80 area now shows the background, although the view keeps that size.
  EXPECT_EQ(clientPixelOnceItIs(QPoint(380 + 10, 40 + 10), windowColor), windowColor);
}

TEST_F(MainWindowGuiTest, ThirtyTwoBitPictureIsDrawnOverTheBackgroundByItsAlpha) {
  const QColor windowColor = background();
  // Rgba takes four bytes per pixel with alpha last, so three pixels fill twelve bytes.
  Picture picture = Picture::make(3, 1, PixelFormat::Rgba).value();
  const std::uint8_t pixels[] = {255, 0, 0,   255,   // opaque red
                                 0,   0, 255, 0,     // fully transparent blue
                                 0,   0, 0,   128};  // half-transparent black
  std::copy(std::begin(pixels), std::end(pixels), picture.writableRow(0));
  window_->showPreview(&picture);
  EXPECT_EQ(clientPixelOnceItIs(QPoint(380, 40), QColor(255, 0, 0)), QColor(255, 0, 0));
  // The fully transparent blue pixel at x 381 leaves the background untouched.
  EXPECT_EQ(clientPixelOnceItIs(QPoint(381, 40), windowColor), windowColor);
  const QColor half = clientPixel(QPoint(382, 40));
  // Black at alpha 128 leaves background * (255 - 128) / 255; a red of 239 gives 239 * 127 / 255 =
  // 119, and the tolerance of 2 allows for rounding.
  EXPECT_NEAR(half.red(), windowColor.red() * 127 / 255, 2);
  EXPECT_NEAR(half.green(), windowColor.green() * 127 / 255, 2);
  EXPECT_NEAR(half.blue(), windowColor.blue() * 127 / 255, 2);
}

// The view keeps the picture it was given: the caller's copy may end or be
// changed (its pixels are copied first then) without the view noticing.
TEST_F(MainWindowGuiTest, ViewKeepsDrawingThePictureAsItWasGiven) {
  const QColor green(0, 200, 0);
  {
    Picture picture = plainPicture(50, 50, green);
    window_->showPreview(&picture);
    // Row 20 of the caller's picture is set to 255 after it was handed to the view, and the
    // picture then ends at the closing brace.
    std::fill_n(picture.writableRow(20), 50 * 3, std::uint8_t{255});  // a white line in the caller's copy
  }
  // repaint paints at once, from whatever the view kept.
  control(PreviewView)->repaint();
  EXPECT_EQ(clientPixelOnceItIs(QPoint(390, 45), green), green);
  EXPECT_EQ(clientPixel(QPoint(400, 40 + 20)), green) << "the line drawn into the caller's copy shows";
  EXPECT_EQ(clientPixel(QPoint(380 + 49, 40 + 49)), green);
}

// While a picture is read on a thread of its own, the window's thread goes on
// handling Qt's events (the work here ends only once a timer of the window's
// thread has fired), and it is woken as the work ends.
TEST_F(MainWindowGuiTest, TheWindowDrawsWhileWorkRunsAsideAndWakesWhenItEnds) {
  std::promise<void> timerFired;
  std::future<void> fired = timerFired.get_future();
  bool ran = false;
  // A zero-delay single shot fires only when the window's thread runs its event loop, so the work
  // below can end only if drawUntilFinished handles events meanwhile.
  QTimer::singleShot(0, [&] { timerFired.set_value(); });
  // The lambda runs on a thread of its own, and ran is read here only after drawUntilFinished has
  // returned.
  BackgroundWork work([&] {
    fired.wait();
    ran = true;
  });
  toolkit().drawUntilFinished(work);
  EXPECT_TRUE(work.finished());
  EXPECT_TRUE(ran);
  // Work that ends at once, before the wait begins, does not hold it.
  BackgroundWork quick([] {});
  // wait blocks until the quick work has ended, so drawUntilFinished is handed work that has
  // already finished and must return without a wake to come.
  quick.wait();
  toolkit().drawUntilFinished(quick);
  EXPECT_TRUE(quick.finished());
}

TEST_F(MainWindowGuiTest, BusyPointerWhileACommandRuns) {
  // setBusy(true) sets the wait cursor as the application's override cursor, and setBusy(false)
  // leaves no override behind.
  toolkit().setBusy(true);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  toolkit().setBusy(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace zelvane
