#pragma once
// The layout of a TIFF file's first picture, read from its header and first
// directory with bounds-checked reads, before the file is handed to a
// decoder: its size, its samples, and where its strips or tiles lie. A file
// whose strips or tiles overlap or repeat is damaged: strips that all point
// at the same few bytes let a file of a few kilobytes decode into gigabytes.
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/result.h"

namespace zelvane {

struct TiffLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned samplesPerPixel = 1;
  unsigned bitsPerSample = 1;  // the largest of the samples'
  unsigned sampleFormat = 1;   // 1 unsigned, 2 signed, 3 floating point
  int orientation = 1;         // as EXIF's
  unsigned compression = 1;    // 7: JPEG
  std::uint64_t pieces = 0;    // strips or tiles
  // Where each strip or tile lies, as far as it lies in the file: its first
  // byte and the byte after its last.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pieceBytes;
  // For JPEG compression, set by the reader once it has weighed the pieces:
  // the most blocks of coefficients libjpeg keeps while it decodes one.
  std::uint64_t coefficientBlocks = 0;
  // The bytes of one strip or tile once decoded: a reader may hold one whole.
  std::uint64_t decodedPieceBytes = 0;
};

bool looksLikeTiff(std::span<const std::uint8_t> bytes);

// The layout, or Damaged with a reason when the header or first directory
// is broken or the strips or tiles overlap or repeat. An old-style JPEG file
// (compression 6) is refused: its strips may all point into one JPEG stream
// whose size and scans no tag says, and libtiff's reader of them allocates
// for the picture's claim before it finds out.
[[nodiscard]] Result<TiffLayout> readTiffLayout(std::span<const std::uint8_t> bytes);

}  // namespace zelvane
