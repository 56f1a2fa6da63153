// MainWindow at the screen's scale: make test runs these once at scale 1 and
// once more with QT_SCALE_FACTOR=2. The window, its controls and its texts
// scale together; the preview is fitted in device pixels and drawn one
// picture pixel to one device pixel; the color pick reads the device pixel
// under the cursor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QScreen>
#include <QTest>
#include <cmath>

#include "app/commands.h"
#include "app/program_state.h"
#include "color/color_classes.h"
#include "gui_support.h"
#include "platform/file_system.h"
#include "platform/qt/caption_fit.h"
#include "platform/qt/qt_screen.h"
#include "support/scripted_outside.h"
#include "x_client.h"

namespace zelvane {
namespace {

class HighDpiGuiTest : public QtMainWindowTest {
 protected:
  int scale() const { return static_cast<int>(std::lround(window()->devicePixelRatioF())); }
  // A control's place in device pixels on the screen.
  QRect deviceRect(QWidget* widget) const {
    const QPoint corner = widget->mapToGlobal(QPoint(0, 0));
    return QRect(corner * scale(), widget->size() * scale());
  }
};

// A checkerboard of single device pixels, each a color of its own position.
QColor checkerColor(int x, int y) {
  return (x + y) % 2 ? QColor(250, (x * 7) % 256, (y * 5) % 256) : QColor((y * 3) % 256, 20, 240);
}

Picture checkerPicture(int width, int height) {
  Picture picture = Picture::make(width, height, PixelFormat::Rgb).value();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = picture.writableRow(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const QColor c = checkerColor(x, y);
      p[0] = static_cast<std::uint8_t>(c.red());
      p[1] = static_cast<std::uint8_t>(c.green());
      p[2] = static_cast<std::uint8_t>(c.blue());
    }
  }
  return picture;
}

TEST_F(HighDpiGuiTest, TheWindowAndItsControlsScaleTogether) {
  const int s = scale();
  ASSERT_GE(s, 1);
  EXPECT_EQ(s, static_cast<int>(qEnvironmentVariableIntValue("QT_SCALE_FACTOR") ?: 1));
  int width = 0, height = 0;
  ASSERT_TRUE(windowSize(window()->winId(), width, height));
  EXPECT_EQ(width, 800 * s);
  EXPECT_EQ(height, 380 * s);
  for (const ControlLayout& layout : mainWindowControls()) {
    SCOPED_TRACE(layout.name);
    EXPECT_EQ(control(layout.id)->geometry(), QRect(layout.x, layout.y, layout.width, layout.height));
  }
  // The texts scale with the layout: the caption fits its frame at every scale.
  auto* frame = qobject_cast<QGroupBox*>(control(ClassFrame));
  EXPECT_TRUE(captionFits(*frame));
  // The frame's corner stays on the screen's free area.
  EXPECT_TRUE(window()->screen()->availableGeometry().contains(window()->frameGeometry()));
}

TEST_F(HighDpiGuiTest, ThePreviewIsFittedAndDrawnInDevicePixels) {
  const int s = scale();
  MainWindow& view = *window_;
  const PictureSize box = view.previewBox();
  EXPECT_EQ(box, (PictureSize{380 * s, 295 * s}));
  const Picture picture = checkerPicture(box.width, 40 * s);
  view.showPreview(&picture);
  EXPECT_EQ(control(PreviewView)->size(), QSize(380, 40));
  handlePendingEvents();

  const QRect area = deviceRect(control(PreviewView));
  QImage shown;
  (void)QTest::qWaitFor(
      [&] {
        shown = window()
                    ->screen()
                    ->grabWindow(0, area.x() / s, area.y() / s, area.width() / s, area.height() / s)
                    .toImage();
        return shown.pixelColor(0, 0) == checkerColor(0, 0);
      },
      3000);
  ASSERT_EQ(shown.size(), QSize(picture.width(), picture.height()));
  int wrong = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) wrong += shown.pixelColor(x, y) != checkerColor(x, y);
  EXPECT_EQ(wrong, 0) << "device pixels that differ from the picture's";
}

TEST_F(HighDpiGuiTest, TheColorPickReadsTheDevicePixelUnderTheCursor) {
  const int s = scale();
  const Picture picture = checkerPicture(100 * s, 50 * s);
  window_->showPreview(&picture);
  handlePendingEvents();
  const QRect area = deviceRect(control(PreviewView));
  QtScreen screen;
  for (const QPoint inside : {QPoint(10, 10), QPoint(11, 10), QPoint(10, 11), QPoint(47, 33)}) {
    SCOPED_TRACE(testing::Message() << inside.x() << "," << inside.y());
    const QPoint device = area.topLeft() + inside;
    ASSERT_TRUE(warpPointer(device.x(), device.y()));
    std::optional<ScreenPoint> cursor;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (cursor = screen.cursorPosition()) && cursor->x == device.x() && cursor->y == device.y(); },
        3000));
    const QColor expected = checkerColor(inside.x(), inside.y());
    std::optional<PackedColor> color;
    (void)QTest::qWaitFor(
        [&] {
          return (color = screen.pixelColor(*cursor)) == makeColor(expected.red(), expected.green(), expected.blue());
        },
        3000);
    EXPECT_EQ(color, makeColor(expected.red(), expected.green(), expected.blue()));
  }
}

}  // namespace
}  // namespace zelvane
