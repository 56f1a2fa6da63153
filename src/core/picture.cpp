/*
 * Builds Picture values and gives a picture unshared pixels before it is written. make allocates
 * fresh pixel memory, and over wraps memory made elsewhere once its length covers the rows. Both
 * check the sides first. ownPixels replaces a shared buffer with a private copy.
 */
#include "core/picture.h"

#include <cstring>
#include <new>

#include "core/pixel_memory.h"

namespace zelvane {
namespace {

bool sidesFit(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide;
}

std::size_t rasterBytes(int width, int height, PixelFormat format) {
  // The sides are widened before multiplying: 32767 * 32767 * 4 is about 4.29e9, which is past
  // what an int holds.
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (format == PixelFormat::Rgba ? 4 : 3);
}

}  // namespace

Result<Picture> Picture::make(int width, int height, PixelFormat format) {
  if (!sidesFit(width, height)) return Failure{FailureKind::TooLarge, "it is too large"};
  const std::size_t bytes = rasterBytes(width, height, format);
  std::shared_ptr<std::uint8_t[]> pixels = allocatePixelMemory(bytes);
  if (!pixels) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  return Picture(width, height, format, std::move(pixels));
}

Result<Picture> Picture::over(int width, int height, PixelFormat format, PixelMemory pixels, std::size_t bytes) {
  if (!sidesFit(width, height)) return Failure{FailureKind::TooLarge, "it is too large"};
  if (!pixels || bytes < rasterBytes(width, height, format))
    return Failure{FailureKind::Damaged, "its pixels end before the picture does"};
  return Picture(width, height, format, std::move(pixels));
}

void Picture::ownPixels() {
  // A use count of one means no other copy reads this memory, so it may be written in place.
  // Otherwise this picture's share is swapped for a private copy, and the other copies keep the
  // original buffer.
  if (pixels_.use_count() <= 1) return;
  std::shared_ptr<std::uint8_t[]> own = allocatePixelMemory(byteCount());
  if (!own) throw std::bad_alloc();
  std::memcpy(own.get(), pixels_.get(), byteCount());
  pixels_ = std::move(own);
}

}  // namespace zelvane
