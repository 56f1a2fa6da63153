#pragma once
// The JPEG XL reader over libjxl: the code of the JPEG XL module, which the
// program opens only when a file's signature says JPEG XL (codec/jxl_signature.h).
#include <cstdint>
#include <span>

#include "codec/reader_functions.h"

namespace zelvane {

// The size, alpha and depth of the file's picture, and what its decode holds:
// the first frame shown, with every layer it is made of.
Result<PictureHeader> readJxlHeader(std::span<const std::uint8_t> bytes);

// The first frame shown (its layers composited, as djxl decodes it),
// upright as the file's orientation says, 24-bit or 32-bit
// when it has alpha, deeper samples rounded to 8 bits; with the file's ICC
// profile and, in a container, its EXIF (as an APP1 payload, "Exif\0\0"
// first) and XMP (as an APP1 payload). A picture beyond the budget is refused
// from the header, before anything is decoded; a file cut short gives what
// libjxl can render of it, said damaged.
Result<Picture> decodeJxl(std::span<const std::uint8_t> bytes, const DecodeBudget& budget);

}  // namespace zelvane
