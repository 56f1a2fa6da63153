#pragma once
// The TIFF reader over libtiff: the first picture of the file, decoded a strip
// or a row of tiles at a time into our picture, upright by its Orientation
// tag. libtiff's messages go to the picture's notes or the failure's reason,
// never to standard error; each decode opens the file on its own, so that
// several threads may read at once.
#include <cstdint>
#include <span>

#include "codec/reader_functions.h"
#include "codec/tiff_layout.h"  // looksLikeTiff
#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

// The size as stored, whether it has alpha, its deepest sample and the
// working memory its decode holds: libtiff's buffer for one strip or tile,
// our band of converted rows, the picture and the file's bytes.
[[nodiscard]] Result<PictureHeader> readTiffHeader(std::span<const std::uint8_t> bytes);

// The picture as libtiff's RGBA conversion gives it (tiff2rgba): 24-bit, or
// 32-bit when the file has an alpha sample, its colors then as if never
// multiplied by alpha; 16-bit samples rounded to 8. With the file's ICC
// profile and XMP packet. Strips or tiles that cannot be read are gray, and
// the notes say the file is damaged.
[[nodiscard]] Result<Picture> decodeTiff(std::span<const std::uint8_t> bytes, const DecodeBudget& budget);

}  // namespace zelvane
