// The color pick on the real window and the real screen: a right press over
// the preview reads the pixel the screen shows under the cursor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QTest>

#include "app/commands.h"
#include "app/program_state.h"
#include "color/color_classes.h"
#include "gui_support.h"
#include "platform/file_system.h"
#include "platform/qt/qt_screen.h"
#include "support/bmp_writer.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"
#include "support/scripted_outside.h"
#include "ui/event_loop.h"

namespace zelvane {
namespace {

// Four 20 x 20 blocks: the blue whose hue is 223, a red, a dark blue of hue
// 242 and a gray.
constexpr PackedColor kBlocks[] = {makeColor(0, 72, 255), makeColor(255, 0, 0), makeColor(1, 0, 24),
                                   makeColor(128, 128, 128)};
constexpr int kBlockSide = 20;
const QPoint kPreviewAt(380, 40);

Pixels blocksPixels() {
  Pixels pixels{4 * kBlockSide, kBlockSide, {}};
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x) pixels.colors.push_back(kBlocks[x / kBlockSide]);
  return pixels;
}

PackedColor packed(const QColor& c) { return makeColor(c.red(), c.green(), c.blue()); }
QColor qColorOf(PackedColor c) { return QColor(redOf(c), greenOf(c), blueOf(c)); }

// The real screen, but the cursor reported far outside it.
class CursorOffScreen final : public Screen {
 public:
  std::optional<ScreenPoint> cursorPosition() override { return ScreenPoint{100000, 100000}; }
  std::optional<PackedColor> pixelColor(ScreenPoint point) override { return real_.pixelColor(point); }

 private:
  QtScreen real_;
};

// The commands on MainWindow over the Qt toolkit and the real screen, with
// scripted file dialogs; the blocks picture is open.
class ScreenPickGuiTest : public QtMainWindowTest {
 protected:
  ProgramState state_;
  ScriptedDialogs dialogs_;
  PosixFileSystem files_;
  const Readers readers_;
  ScratchFolder folder_;

  void SetUp() override {
    QtMainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    const Picture blocks = pictureOf(blocksPixels());
    writeFile(folder_.file("blocks.bmp"), bmpFileOf(blocks.row(0), blocks.width(), blocks.height()));
    dialogs_.answers.push_back(folder_.file("blocks.bmp"));
    commandsOn(session_->screen()).open();
    ASSERT_TRUE(state_.opened.has_value());
    ASSERT_TRUE(dialogs_.messages.empty());
    const QPoint last = blockPoint(3);
    ASSERT_EQ(packed(clientPixelOnceItIs(last, qColorOf(kBlocks[3]))), kBlocks[3]);
  }

  // The commands as the loop makes them, reading this screen.
  Commands commandsOn(Screen& screen) { return Commands(state_, *window_, dialogs_, screen, files_, readers_); }

  // The client point in the middle of a block of the preview.
  static QPoint blockPoint(int block) {
    return kPreviewAt + QPoint(block * kBlockSide + kBlockSide / 2, kBlockSide / 2);
  }
  QPoint swatchPoint() const { return control(PickSwatch)->geometry().center(); }

  // Puts the cursor on the client point and presses the right button there;
  // the press goes through the loop's routing to its command.
  void rightPressAt(QPoint client, Screen& screen) {
    const QPoint global = window()->mapToGlobal(client);
    QCursor::setPos(global);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == global; }, 3000));
    QTest::mousePress(window()->windowHandle(), Qt::RightButton, {}, client);
    QTest::mouseRelease(window()->windowHandle(), Qt::RightButton, {}, client);
    int picks = 0;
    for (const UiEvent& event : takeQueuedEvents(toolkit())) {
      if (routeEvent(event) != LoopAction::PickColor) continue;
      commandsOn(screen).pickColor();
      ++picks;
    }
    EXPECT_EQ(picks, 1);
  }
  void rightPressAt(QPoint client) { rightPressAt(client, session_->screen()); }

  // Ticks a box as the user does; the loop reads it at the next Test.
  void tick(ControlId id) { static_cast<QCheckBox*>(control(id))->setChecked(true); }
};

TEST_F(ScreenPickGuiTest, RightPressOverThePreviewTakesThePixelOnScreen) {
  struct Case {
    int block;
    int low, high;
  };
  // One after the other: each pick replaces the band and the swatch.
  const Case cases[] = {{0, 203, 243}, {1, -20, 20}, {2, 222, 262}, {3, -20, 20}, {0, 203, 243}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "block " << c.block);
    const QPoint at = blockPoint(c.block);
    ASSERT_EQ(packed(clientPixel(at)), kBlocks[c.block]) << "the preview shows the picture unscaled";

    rightPressAt(at);

    EXPECT_EQ(state_.hueBand.low, c.low);
    EXPECT_EQ(state_.hueBand.high, c.high);
    const QColor shown = qColorOf(kBlocks[c.block]);
    EXPECT_EQ(clientPixelOnceItIs(swatchPoint(), shown), shown);
  }
}

TEST_F(ScreenPickGuiTest, AnUnreadablePixelGivesHueZeroAndTheDefaultSwatch) {
  rightPressAt(blockPoint(0));
  const QColor picked = qColorOf(kBlocks[0]);
  ASSERT_EQ(clientPixelOnceItIs(swatchPoint(), picked), picked);

  CursorOffScreen offScreen;
  rightPressAt(blockPoint(0), offScreen);

  EXPECT_EQ(state_.hueBand.low, -20);
  EXPECT_EQ(state_.hueBand.high, 20);
  const QColor windowColor = background();
  EXPECT_EQ(clientPixelOnceItIs(swatchPoint(), windowColor), windowColor);
}

TEST_F(ScreenPickGuiTest, WhereTheScreenCannotBeReadOurOwnWindowIsRead) {
  QtScreen ownWindowOnly(false);
  rightPressAt(blockPoint(2), ownWindowOnly);
  EXPECT_EQ(state_.hueBand.low, 222);
  const QColor picked = qColorOf(kBlocks[2]);
  EXPECT_EQ(clientPixelOnceItIs(swatchPoint(), picked), picked);

  // Outside every window of the program nothing can be read.
  const QPoint outside = window()->mapToGlobal(QPoint(-20, -10));
  ASSERT_EQ(QApplication::topLevelAt(outside), nullptr);
  EXPECT_EQ(ownWindowOnly.pixelColor({outside.x(), outside.y()}), std::nullopt);
}

TEST_F(ScreenPickGuiTest, WithCorrectionTickedTheNextTestGraysTheBand) {
  for (ControlId id : kKeepBoxes) tick(id);
  rightPressAt(blockPoint(0));
  commandsOn(session_->screen()).test();
  ASSERT_TRUE(state_.preview.has_value());
  EXPECT_EQ(pixelsOf(*state_.preview), blocksPixels()) << "the band waits for the box";

  tick(CorrectionCheck);
  commandsOn(session_->screen()).test();

  // Hues 223 and 242 lie inside (203, 243); red and gray do not.
  for (int block : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "block " << block);
    const PackedColor c = kBlocks[block];
    const int gray = grayLevel(redOf(c), greenOf(c), blueOf(c));
    EXPECT_EQ(packed(clientPixelOnceItIs(blockPoint(block), QColor(gray, gray, gray))), makeColor(gray, gray, gray));
  }
  EXPECT_EQ(packed(clientPixel(blockPoint(1))), kBlocks[1]);
  EXPECT_EQ(packed(clientPixel(blockPoint(3))), kBlocks[3]);
}

}  // namespace
}  // namespace zelvane
