#pragma once
// EXIF as the ISOBMFF formats store it (HEIF's Exif item, JPEG XL's Exif box):
// a 4-byte big-endian offset to the TIFF header, then the block.
#include <cstdint>
#include <span>
#include <vector>

namespace zelvane {

// The block as a JPEG's APP1 payload ("Exif\0\0" and the TIFF header on);
// nothing when the offset is broken or no TIFF header follows it.
std::vector<std::uint8_t> exifBoxAsApp1(std::span<const std::uint8_t> block);

}  // namespace zelvane
