#include "core/orientation.h"

#include <cstddef>
#include <cstring>

namespace zelvane {
namespace {

struct Point {
  int x;
  int y;
};

// Where stored pixel (x, y) of a w x h picture lands in the upright one.
Point uprightPoint(int orientation, int w, int h, int x, int y) {
  switch (validOrientation(orientation)) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {h - 1 - y, x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {y, w - 1 - x};
    default: return {x, y};
  }
}

}  // namespace

void placeStoredRow(Picture& upright, int orientation, PictureSize stored, int storedY, const std::uint8_t* row) {
  const std::size_t bpp = static_cast<std::size_t>(upright.bytesPerPixel());
  if (validOrientation(orientation) == kUpright) {
    std::memcpy(upright.writableRow(storedY), row, upright.stride());
    return;
  }
  // Along a stored row the upright position moves by a fixed step.
  const Point first = uprightPoint(orientation, stored.width, stored.height, 0, storedY);
  const Point second = uprightPoint(orientation, stored.width, stored.height, 1, storedY);
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(upright.stride());
  const std::ptrdiff_t step = (second.y - first.y) * stride + (second.x - first.x) * static_cast<std::ptrdiff_t>(bpp);
  std::uint8_t* base = upright.writableRow(0);
  std::uint8_t* start = base + first.y * stride + first.x * static_cast<std::ptrdiff_t>(bpp);
  for (int x = 0; x < stored.width; ++x, row += bpp) std::memcpy(start + x * step, row, bpp);
}

}  // namespace zelvane
