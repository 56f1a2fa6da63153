#include "platform/window_place.h"

#include <algorithm>

namespace zelvane {
namespace {

// One axis: the start of a span of `size` within [free, free + freeSize);
// a span larger than the free area is centered on it.
int placeOnAxis(int wanted, int size, int free, int freeSize) {
  if (size > freeSize) return free + (freeSize - size) / 2;
  return std::clamp(wanted, free, free + freeSize - size);
}

}  // namespace

FramePlace placeFrame(FramePlace wanted, int frameWidth, int frameHeight, ScreenRect freeArea) {
  // A frame taller than the free area keeps its title bar at the top of it,
  // where its buttons can be reached.
  const int y =
      frameHeight > freeArea.height ? freeArea.y : placeOnAxis(wanted.y, frameHeight, freeArea.y, freeArea.height);
  return {placeOnAxis(wanted.x, frameWidth, freeArea.x, freeArea.width), y};
}

}  // namespace zelvane
