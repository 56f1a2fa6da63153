// Any bytes through the GIF reader over giflib (the system's, not
// instrumented): its header read and its decode of the first frame must never
// read or write out of bounds, leak or hit undefined behaviour, and a picture
// it gives must be as large as it says.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/gif_reader.h"
#include "fuzz_budget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zelvane::DecodeBudget budget = zelvane::fuzzBudget();
  const std::span<const std::uint8_t> bytes(data, size);
  const zelvane::Result<zelvane::PictureHeader> header = zelvane::readGifHeader(bytes);
  const zelvane::Result<zelvane::Picture> picture = zelvane::decodeGif(bytes, budget);
  if (picture.ok()) {
    const zelvane::Picture& p = picture.value();
    volatile std::uint8_t first = p.row(0)[0];
    volatile std::uint8_t last = p.row(p.height() - 1)[p.stride() - 1];
    (void)first;
    (void)last;
    // A picture comes only from a file whose header reads.
    if (!header.ok()) __builtin_trap();
  }
  return 0;
}
