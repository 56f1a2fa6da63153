#include "core/picture.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace zelvane {
namespace {

// A large picture lives in whole 2 MB pages where the system allows them
// (transparent huge pages, on request): the first write into its memory then
// costs one page fault per 2 MB instead of one per 4 KB, which for a photo
// was more time than the decoder's own work.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::shared_ptr<std::uint8_t[]> mapHugePages(std::size_t count) {
  const std::size_t length = (count + kHugePage - 1) / kHugePage * kHugePage;
  // Mapped one page larger, then trimmed to a 2 MB boundary on both sides.
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::uint8_t*>(mapped);
  const std::size_t head = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
  if (head > 0) ::munmap(start, head);
  if (kHugePage - head > 0) ::munmap(start + head + length, kHugePage - head);
  std::uint8_t* pixels = start + head;
  ::madvise(pixels, length, MADV_HUGEPAGE);  // a hint: without it, small pages serve
  return std::shared_ptr<std::uint8_t[]>(pixels, [length](std::uint8_t* p) { ::munmap(p, length); });
}

// Not value-initialised: the caller writes every byte.
std::shared_ptr<std::uint8_t[]> allocatePixels(std::size_t count) {
  if (count >= kHugePage) return mapHugePages(count);
  return std::shared_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[count > 0 ? count : 1]);
}

}  // namespace

Result<Picture> Picture::make(int width, int height, PixelFormat format) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    return Failure{FailureKind::TooLarge, "it is too large"};
  const std::size_t bytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * (format == PixelFormat::Rgba ? 4 : 3);
  std::shared_ptr<std::uint8_t[]> pixels = allocatePixels(bytes);
  if (!pixels) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  return Picture(width, height, format, std::move(pixels));
}

void Picture::ownPixels() {
  if (pixels_.use_count() <= 1) return;
  std::shared_ptr<std::uint8_t[]> own = allocatePixels(byteCount());
  if (!own) throw std::bad_alloc();
  std::memcpy(own.get(), pixels_.get(), byteCount());
  pixels_ = std::move(own);
}

}  // namespace zelvane
