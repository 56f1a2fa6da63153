#pragma once
// The bytes one decode holds at its peak, weighed from the header before
// anything is made for the picture: one helper for every reader, so that no
// reader forgets a part. Every product and sum saturates, so that a claim too
// large to count is refused as too large, never wrapped round to a small one.
#include <cstdint>
#include <limits>

namespace zelvane {

inline constexpr std::uint64_t kUncountable = std::numeric_limits<std::uint64_t>::max();

constexpr std::uint64_t timesSaturating(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > kUncountable / a ? kUncountable : a * b;
}
constexpr std::uint64_t plusSaturating(std::uint64_t a, std::uint64_t b) {
  return b > kUncountable - a ? kUncountable : a + b;
}

// What a decode holds at once, in parts.
struct DecodeParts {
  std::uint64_t pixels = 0;  // of the picture as stored
  // A raster of the reader's own, held while ours is filled from it (Qt's
  // decoded image: 4 bytes a pixel for 8-bit color, 8 for 16-bit, 16 for
  // float); 0 when the reader writes into our picture itself.
  std::uint64_t readerBytesPerPixel = 0;
  std::uint64_t pictureBytesPerPixel = 3;  // our picture: 3, or 4 with alpha
  // Blocks of 8 x 8 coefficients held for the whole picture, of every
  // component: a progressive or multi-scan JPEG keeps them all until its last
  // scan, 64 coefficients of 2 bytes each.
  std::uint64_t coefficientBlocks = 0;
  // Everything else: the file's bytes while they are held, the reader's own
  // row and strip buffers. The file's bytes count whole: a decoder child gives
  // back the pages behind a reader that tells it how far it has read
  // (DecodeBudget::held), but keeps the whole file mapped, and its limit is
  // on its address space.
  std::uint64_t otherBytes = 0;
};

inline constexpr std::uint64_t kCoefficientBlockBytes = std::uint64_t{64} * 2;

constexpr std::uint64_t peakBytes(const DecodeParts& parts) {
  const std::uint64_t perPixel = plusSaturating(parts.readerBytesPerPixel, parts.pictureBytesPerPixel);
  const std::uint64_t rasters = timesSaturating(parts.pixels, perPixel);
  const std::uint64_t coefficients = timesSaturating(parts.coefficientBlocks, kCoefficientBlockBytes);
  return plusSaturating(plusSaturating(rasters, coefficients), parts.otherBytes);
}

}  // namespace zelvane
