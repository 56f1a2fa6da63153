#pragma once
// Where a window's frame goes on a screen: at the place asked for when the
// whole frame fits the screen's free area there; else moved just enough to
// fit, along each axis on its own; a frame wider than the free area is
// centered on it, one taller starts at its top (the title bar stays reachable).
namespace zelvane {

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

struct FramePlace {
  int x = 0, y = 0;
};

FramePlace placeFrame(FramePlace wanted, int frameWidth, int frameHeight, ScreenRect freeArea);

}  // namespace zelvane
