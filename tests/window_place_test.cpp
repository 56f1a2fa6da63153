// Where the main window's frame goes on screens of every size.
#include "platform/window_place.h"

#include <gtest/gtest.h>

namespace zelvane {
namespace {

TEST(WindowPlaceTest, TheFrameStaysAtItsPlaceWhenItFitsAndMovesJustEnoughWhenNot) {
  struct Case {
    const char* name;
    int frameWidth, frameHeight;
    ScreenRect free;
    FramePlace expected;
  };
  // Every case asks for the same place, so each expected place shows only how the frame's size and
  // the free area move it.
  const FramePlace wanted{582, 17};
  // Off the right, 582 + 802 = 1384 passes 1280, so x becomes 1280 - 802 = 478; a frame 1602 wide
  // is centered at (1280 - 1602) / 2 = -161; a screen starting at x 1600 pulls x up to its left
  // edge.
  const Case cases[] = {
      {"fits on 1600 x 1000", 802, 405, {0, 0, 1600, 1000}, {582, 17}},
      {"exactly fits", 802, 405, {0, 0, 1384, 422}, {582, 17}},
      {"off the right of 1280 x 800", 802, 405, {0, 0, 1280, 800}, {478, 17}},
      {"below a top panel", 802, 405, {0, 28, 1280, 772}, {478, 28}},
      {"off the bottom of 1024 x 400", 802, 405, {0, 0, 1024, 410}, {222, 5}},
      {"wider than the screen: centered", 1602, 765, {0, 0, 1280, 800}, {-161, 17}},
      {"taller than the screen: title bar at the top", 802, 900, {0, 24, 1280, 776}, {478, 24}},
      {"a second screen to the right", 802, 405, {1600, 0, 1280, 800}, {1600, 17}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FramePlace place = placeFrame(wanted, c.frameWidth, c.frameHeight, c.free);
    EXPECT_EQ(place.x, c.expected.x);
    EXPECT_EQ(place.y, c.expected.y);
  }
}

}  // namespace
}  // namespace zelvane
