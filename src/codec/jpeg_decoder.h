#pragma once
// Our JPEG decoder over libjpeg.
#include <cstdint>
#include <span>

#include "core/picture.h"

namespace zelvane {

// True when the data begins with a JPEG start-of-image marker.
bool looksLikeJpeg(std::span<const std::uint8_t> bytes);

// The picture the file holds, as 24-bit R,G,B rows: gray, YCbCr, RGB and
// (Adobe) CMYK files are converted. A file cut short gives what it has. A
// failure names libjpeg's own reason where it gave one.
[[nodiscard]] Result<Picture> decodeJpeg(std::span<const std::uint8_t> bytes);

}  // namespace zelvane
