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

// Where stored pixel (x, y) lands, as a byte offset in the upright picture.
std::ptrdiff_t uprightOffset(const Picture& upright, int orientation, PictureSize stored, int x, int y) {
  const Point p = uprightPoint(orientation, stored.width, stored.height, x, y);
  return p.y * static_cast<std::ptrdiff_t>(upright.stride()) + p.x * std::ptrdiff_t{upright.bytesPerPixel()};
}

// Stored pixel (x, first + r) of `rows` to `start` + x * xStep + r * yStep,
// for `count` rows: a stored column of the band at a time, whose pixels lie
// side by side in an upright row when the picture is turned a quarter. A
// pixel of `Bytes` bytes, known here, is copied by a move or two.
template <std::size_t Bytes>
void placeColumns(std::uint8_t* start, std::ptrdiff_t xStep, std::ptrdiff_t yStep, const std::uint8_t* rows,
                  std::size_t rowStride, int width, int count) {
  for (int x = 0; x < width; ++x, rows += Bytes, start += xStep) {
    const std::uint8_t* from = rows;
    std::uint8_t* to = start;
    for (int r = 0; r < count; ++r, from += rowStride, to += yStep) std::memcpy(to, from, Bytes);
  }
}

}  // namespace

void placeStoredRow(Picture& upright, int orientation, PictureSize stored, int storedY, const std::uint8_t* row) {
  placeStoredRows(upright, orientation, stored, storedY, 1, row, 0);
}

void placeStoredRows(Picture& upright, int orientation, PictureSize stored, int firstY, int count,
                     const std::uint8_t* rows, std::size_t rowStride) {
  const std::size_t rowBytes = upright.stride();
  if (validOrientation(orientation) == kUpright) {
    for (int r = 0; r < count; ++r) std::memcpy(upright.writableRow(firstY + r), rows + r * rowStride, rowBytes);
    return;
  }
  // Along a stored row, and from one stored row to the next, the upright
  // position moves by a fixed step.
  const std::ptrdiff_t origin = uprightOffset(upright, orientation, stored, 0, firstY);
  const std::ptrdiff_t xStep = uprightOffset(upright, orientation, stored, 1, firstY) - origin;
  const std::ptrdiff_t yStep = uprightOffset(upright, orientation, stored, 0, firstY + 1) - origin;
  std::uint8_t* start = upright.writableRow(0) + origin;
  if (upright.bytesPerPixel() == 4) {
    placeColumns<4>(start, xStep, yStep, rows, rowStride, stored.width, count);
  } else {
    placeColumns<3>(start, xStep, yStep, rows, rowStride, stored.width, count);
  }
}

}  // namespace zelvane
