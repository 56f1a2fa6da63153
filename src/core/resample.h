#pragma once
// Resampling a picture by exact area averaging, row by row: every new pixel
// is the average of the source area it covers (partly covered pixels counted
// by the part covered), rounded to nearest. It shrinks and enlarges, 24-bit
// and 32-bit alike, with no full-size working copy.
#include "core/picture.h"

namespace zelvane {

// The same picture (sharing its pixels) when the size is already that.
[[nodiscard]] Result<Picture> resample(const Picture& source, PictureSize size);

}  // namespace zelvane
