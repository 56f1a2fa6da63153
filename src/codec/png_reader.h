#pragma once
// PNG through libspng: every bit depth and color type, interlaced or not,
// row by row into our picture; metadata from eXIf, iCCP and the XMP iTXt,
// the picture turned upright by the EXIF orientation.
#include <cstdint>
#include <span>

#include "codec/reader_functions.h"

namespace zelvane {

// True when the first bytes are the PNG signature.
bool looksLikePng(std::span<const std::uint8_t> head);

// Size, alpha (an alpha channel or a tRNS chunk), bits a sample and what the
// decode holds at its peak.
Result<PictureHeader> readPngHeader(std::span<const std::uint8_t> bytes);

// The picture upright, 32-bit when the file can hold transparency, 16-bit
// samples rounded to 8. A file cut short or corrupt after its first row
// gives the rows it holds, the rest gray, with notes.damage set.
Result<Picture> decodePng(std::span<const std::uint8_t> bytes, const DecodeBudget& budget);

}  // namespace zelvane
