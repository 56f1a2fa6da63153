#pragma once
// The layout of a TIFF file's first picture, read from its header and first
// directory with bounds-checked reads, before the file is handed to a
// decoder: its size, its samples, and where its strips or tiles lie. A file
// whose strips or tiles overlap or repeat is damaged: strips that all point
// at the same few bytes let a file of a few kilobytes decode into gigabytes.
#include <cstdint>
#include <span>

#include "core/result.h"

namespace zelvane {

struct TiffLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  unsigned samplesPerPixel = 1;
  unsigned bitsPerSample = 1;  // the largest of the samples'
  unsigned sampleFormat = 1;   // 1 unsigned, 2 signed, 3 floating point
  int orientation = 1;         // as EXIF's
  std::uint64_t pieces = 0;    // strips or tiles
  // The bytes of one strip or tile once decoded: a reader may hold one whole.
  std::uint64_t decodedPieceBytes = 0;
};

bool looksLikeTiff(std::span<const std::uint8_t> bytes);

// The layout, or Damaged with a reason when the header or first directory
// is broken or the strips or tiles overlap or repeat.
[[nodiscard]] Result<TiffLayout> readTiffLayout(std::span<const std::uint8_t> bytes);

}  // namespace zelvane
