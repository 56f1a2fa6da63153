#include "core/pixel_memory.h"

#include <sys/mman.h>

#include <new>

namespace zelvane {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

PixelMemory mapHugePages(std::size_t bytes) {
  const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  // Mapped one page larger, then trimmed to a 2 MB boundary on both sides.
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::uint8_t*>(mapped);
  const std::size_t head = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
  if (head > 0) ::munmap(start, head);
  if (kHugePage - head > 0) ::munmap(start + head + length, kHugePage - head);
  std::uint8_t* pixels = start + head;
  ::madvise(pixels, length, MADV_HUGEPAGE);  // a hint: without it, small pages serve
  return PixelMemory(pixels, [length](std::uint8_t* p) { ::munmap(p, length); });
}

}  // namespace

PixelMemory allocatePixelMemory(std::size_t bytes) {
  // From half a page up, rounding up to whole pages at most doubles the memory.
  if (bytes >= kHugePage / 2) return mapHugePages(bytes);
  return PixelMemory(new (std::nothrow) std::uint8_t[bytes > 0 ? bytes : 1]);
}

}  // namespace zelvane
