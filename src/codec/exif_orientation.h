#pragma once
// The Orientation entry of an EXIF block (the APP1 payload from "Exif\0\0"
// on): read it, and set it to upright once the pixels are.
#include <cstdint>
#include <span>

namespace zelvane {

// 1 to 8; 1 when the block has no orientation, or a broken or out-of-range one.
int exifOrientation(std::span<const std::uint8_t> exif);

// Sets an Orientation entry to 1, changing nothing else; false when the
// block has none.
bool setExifUpright(std::span<std::uint8_t> exif);

}  // namespace zelvane
