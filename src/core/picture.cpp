#include "core/picture.h"

#include <cstring>
#include <new>

#include "core/pixel_memory.h"

namespace zelvane {

Result<Picture> Picture::make(int width, int height, PixelFormat format) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    return Failure{FailureKind::TooLarge, "it is too large"};
  const std::size_t bytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (format == PixelFormat::Rgba ? 4 : 3);
  std::shared_ptr<std::uint8_t[]> pixels = allocatePixelMemory(bytes);
  if (!pixels) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  return Picture(width, height, format, std::move(pixels));
}

void Picture::ownPixels() {
  if (pixels_.use_count() <= 1) return;
  std::shared_ptr<std::uint8_t[]> own = allocatePixelMemory(byteCount());
  if (!own) throw std::bad_alloc();
  std::memcpy(own.get(), pixels_.get(), byteCount());
  pixels_ = std::move(own);
}

}  // namespace zelvane
