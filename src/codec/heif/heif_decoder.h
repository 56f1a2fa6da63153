#pragma once
// The HEIF and AVIF reader over libheif: the code of the HEIF module, which
// the program opens only when a file's brands say HEIF (formats/heif_pictures.h).
#include <cstdint>
#include <span>

#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

// Once per process, before the first decode: libheif, and its decoders
// that run on the caller's thread (codec/heif/one_thread_decoders.h).
void startHeifDecoding();

// The primary picture, upright as libheif turns it (irot, imir), 24-bit or
// 32-bit when it has an alpha plane, deeper samples rounded to 8 bits; with
// the file's EXIF (as an APP1 payload, "Exif\0\0" first), XMP (as an APP1
// payload) and ICC profile. A picture beyond the budget is refused from the
// header, before anything is decoded.
Result<Picture> decodeHeif(std::span<const std::uint8_t> bytes, const DecodeBudget& budget);

}  // namespace zelvane
