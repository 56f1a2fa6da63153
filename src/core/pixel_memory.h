#pragma once
// Memory for pixels: a picture's, the rows on their way to the encoder, or
// the bytes of a picture file while it is decoded. It is not cleared: the
// caller writes every byte before reading it.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zelvane {

using PixelMemory = std::shared_ptr<std::uint8_t[]>;

// `bytes` of memory (at least one byte), or null when it cannot be had.
// From half a 2 MB page up it lives in whole 2 MB pages where the system
// allows them (transparent huge pages, on request): the first write into it
// then costs one page fault per 2 MB instead of one per 4 KB, which for a
// photo was more time than the decoder's own work. It then holds at most
// 1 MB more than `bytes` (see pixel_memory.cpp).
PixelMemory allocatePixelMemory(std::size_t bytes);

}  // namespace zelvane
