#pragma once
// Our JPEG decoder over libjpeg.
#include <cstdint>
#include <span>

#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

// True when the data begins with a JPEG start-of-image marker.
bool looksLikeJpeg(std::span<const std::uint8_t> bytes);

// The picture the file holds, as 24-bit R,G,B rows: gray, YCbCr, RGB and
// (Adobe) CMYK files are converted, and the rows are turned upright by the
// EXIF orientation. A file cut short gives what it has. A picture beyond the
// budget is refused from its header, before its memory is taken. A failure
// names libjpeg's own reason where it gave one.
[[nodiscard]] Result<Picture> decodeJpeg(std::span<const std::uint8_t> bytes,
                                         const DecodeBudget& budget = {});

}  // namespace zelvane
