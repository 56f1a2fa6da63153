#include "core/pixel_memory.h"

#include <sys/mman.h>

#include <new>

namespace zelvane {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallPage = 4096;

PixelMemory mapHugePages(std::size_t bytes) {
  // Whole 2 MB pages, the last one too when at least half of it is used: at
  // most 1 MB more than asked. A shorter tail stays in small pages (at most
  // 256 faults) instead of holding up to 2 MB more than asked.
  const std::size_t whole = bytes / kHugePage * kHugePage;
  const std::size_t length =
      bytes - whole >= kHugePage / 2 ? whole + kHugePage : (bytes + kSmallPage - 1) / kSmallPage * kSmallPage;
  // Mapped one 2 MB page larger, then trimmed to start on a 2 MB boundary.
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::uint8_t*>(mapped);
  const std::size_t head = (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
  if (head > 0) ::munmap(start, head);
  ::munmap(start + head + length, kHugePage - head);
  std::uint8_t* pixels = start + head;
  ::madvise(pixels, length, MADV_HUGEPAGE);  // a hint: without it, small pages serve
  return PixelMemory(pixels, [length](std::uint8_t* p) { ::munmap(p, length); });
}

}  // namespace

PixelMemory allocatePixelMemory(std::size_t bytes) {
  if (bytes >= kHugePage / 2) return mapHugePages(bytes);
  return PixelMemory(new (std::nothrow) std::uint8_t[bytes > 0 ? bytes : 1]);
}

}  // namespace zelvane
