#pragma once
// The WebP reader over libwebp: lossy, lossless, with alpha, and the first
// frame of an animation as it shows on a cleared canvas. Decoded straight
// into our picture's memory; a file cut short gives the rows libwebp's
// incremental decoder reaches, the rest gray.
#include <cstdint>
#include <span>

#include "codec/reader_functions.h"
#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

// "RIFF", a size, then "WEBP".
bool looksLikeWebp(std::span<const std::uint8_t> head);

// The canvas size, whether the first frame shows any transparency, and the
// working memory its decode holds (libwebp's own buffers, our picture, the
// file's bytes).
[[nodiscard]] Result<PictureHeader> readWebpHeader(std::span<const std::uint8_t> bytes);

// The picture as dwebp gives it (an animation's first frame as libwebp's
// animation decoder does), 24-bit, or 32-bit when it shows transparency;
// with the file's ICC profile, EXIF (as an APP1 payload, orientation set
// upright: the pixels are shown as stored) and XMP.
[[nodiscard]] Result<Picture> decodeWebp(std::span<const std::uint8_t> bytes, const DecodeBudget& budget);

}  // namespace zelvane
