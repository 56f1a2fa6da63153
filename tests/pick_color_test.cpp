// The color pick against a scripted screen and a recording window.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/command_fixture.h"
#include "support/picture_files.h"
#include "support/pictures.h"

namespace zelvane {
namespace {

// pickAt sets the scripted cursor and, when a color is given, the pixel under it, then runs the
// pick. With no color the point has no pixel, so the screen read fails.
class PickColor : public CommandTest {
 protected:
  // Picks at a point that shows `color`, or that cannot be read for none.
  void pickAt(int x, int y, std::optional<PackedColor> color) {
    screen_.cursor = ScreenPoint{x, y};
    if (color) screen_.pixels[{x, y}] = *color;
    commands_.pickColor();
  }
  // An absent preview gives empty pixels, so a comparison fails instead of dereferencing nothing.
  Pixels previewPixels() const { return state_.preview ? pixelsOf(*state_.preview) : Pixels{}; }
};

TEST_F(PickColor, BandIsTheHueWithTwentyOnEitherSide) {
  struct Case {
    std::optional<PackedColor> color;  // none: unreadable
    int low, high;
    std::optional<PackedColor> swatch;
  };
  // The band is the hue ±20 without wrapping. Red, grays, white and black give -20..20, and (120,
  // 0, 31) has hue 344, so 324..364. (0, 72, 255) has hue 240 + 60·(0−72)/255 ≈ 223, so 203..243.
  // The swatch holds the bytes in reverse order: red is 0x0000FF. An unreadable point gives
  // -20..20 and clears the swatch.
  const Case cases[] = {
      {makeColor(255, 0, 0), -20, 20, 0x0000FF},     {makeColor(128, 128, 128), -20, 20, 0x808080},
      {makeColor(255, 255, 255), -20, 20, 0xFFFFFF}, {makeColor(0, 0, 0), -20, 20, 0},
      {makeColor(120, 0, 31), 324, 364, 0x1F0078},   {makeColor(0, 0, 255), 220, 260, 0xFF0000},
      {makeColor(0, 72, 255), 203, 243, 0xFF4800},   {makeColor(0, 255, 0), 100, 140, 0x00FF00},
      {std::nullopt, -20, 20, std::nullopt},
  };
  // Each case reads a new point, so no pixel set by an earlier case is under the cursor.
  int x = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "color 0x" << std::hex << c.color.value_or(0xFFFFFFFF));
    // The swatch entry is erased first, so the ASSERT proves this pick set it.
    toolkit_.backgrounds.erase(PickSwatch);
    pickAt(++x, 7, c.color);
    EXPECT_EQ(state_.hueBand.low, c.low);
    EXPECT_EQ(state_.hueBand.high, c.high);
    ASSERT_TRUE(toolkit_.backgrounds.count(PickSwatch));
    EXPECT_EQ(toolkit_.backgrounds[PickSwatch], c.swatch);
  }
}

TEST_F(PickColor, ReadsWhereTheCursorIsAndKeepsTheLastPointWhenItCannot) {
  pickAt(40, 60, makeColor(0, 0, 255));
  ASSERT_EQ(screen_.reads.size(), 1u);
  EXPECT_EQ(screen_.reads[0].x, 40);
  EXPECT_EQ(screen_.reads[0].y, 60);

  // Without a cursor, the pick reads again at the last point (40, 60), which now shows red. The
  // band and swatch follow red.
  screen_.cursor = std::nullopt;
  screen_.pixels[{40, 60}] = makeColor(255, 0, 0);
  commands_.pickColor();
  ASSERT_EQ(screen_.reads.size(), 2u);
  EXPECT_EQ(screen_.reads[1].x, 40);
  EXPECT_EQ(screen_.reads[1].y, 60);
  EXPECT_EQ(state_.hueBand.low, -20);
  EXPECT_EQ(toolkit_.backgrounds[PickSwatch], PackedColor{0x0000FF});
}

// Picking alone neither changes the preview nor sets its image again.
TEST_F(PickColor, TheBandGraysItsHuesInTheNextTestOnlyWithCorrectionTicked) {
  // Hue 242 lies inside (203, 243); hue 0 and the green stay.
  const Pixels three{3, 1, {makeColor(1, 0, 24), makeColor(255, 0, 0), makeColor(0, 200, 0)}};
  writeBmpFile(pathOf("three.bmp"), three);
  openThroughDialog(pathOf("three.bmp"));
  const int shownBefore = toolkit_.count({RecordingToolkit::Call::SetImage, PreviewView});
  pickAt(1, 1, makeColor(0, 72, 255));
  EXPECT_EQ(previewPixels(), three) << "picking changes no picture";
  EXPECT_EQ(toolkit_.count({RecordingToolkit::Call::SetImage, PreviewView}), shownBefore);

  // With correction not ticked, the test leaves the preview as opened.
  toolkit_.tickAllClassesBut({});
  commands_.test();
  EXPECT_EQ(previewPixels(), three);

  // With correction ticked, only the first pixel, hue 242, falls inside the picked band and turns
  // gray. The red (hue 0) and the green stay.
  toolkit_.ticked.insert(CorrectionCheck);
  commands_.test();
  const int gray = grayLevel(1, 0, 24);
  const Pixels expected{3, 1, {makeColor(gray, gray, gray), makeColor(255, 0, 0), makeColor(0, 200, 0)}};
  EXPECT_EQ(previewPixels(), expected);
}

}  // namespace
}  // namespace zelvane
