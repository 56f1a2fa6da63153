#pragma once
// Turning a picture stored sideways or mirrored upright, row by row as it is
// decoded. Orientations are the eight of EXIF: 1 upright, 2 mirrored, 3 turned
// half round, 4 upside down mirrored, 5 mirrored and turned a quarter
// counter-clockwise, 6 turned a quarter clockwise to show, 7 mirrored and
// turned a quarter clockwise, 8 turned a quarter counter-clockwise to show.
#include <cstdint>

#include "core/picture.h"

namespace zelvane {

inline constexpr int kUpright = 1;

// 1..8; anything else counts as upright.
constexpr int validOrientation(int orientation) {
  return orientation >= 1 && orientation <= 8 ? orientation : kUpright;
}

// The size of the upright picture: 5 to 8 swap the sides.
constexpr PictureSize uprightSize(PictureSize stored, int orientation) {
  return validOrientation(orientation) >= 5 ? PictureSize{stored.height, stored.width} : stored;
}

// Puts stored row `storedY` (of a picture stored at `stored` size, rows top
// first, in the upright picture's pixel format) where it belongs in `upright`.
void placeStoredRow(Picture& upright, int orientation, PictureSize stored, int storedY, const std::uint8_t* row);

// Puts `count` stored rows from `firstY` on, each `rowStride` bytes after the
// one before in `rows`, where they belong. Turned a quarter, a band of rows
// fills runs of bytes in each upright row, where a row at a time wrote a
// pixel into each: for a photo, several times faster.
void placeStoredRows(Picture& upright, int orientation, PictureSize stored, int firstY, int count,
                     const std::uint8_t* rows, std::size_t rowStride);

}  // namespace zelvane
