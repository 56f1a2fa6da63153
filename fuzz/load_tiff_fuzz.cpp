// Any bytes through the TIFF reader over libtiff (the system's, not
// instrumented): its header, then its decode, must never read or write out
// of bounds, leak or hit undefined behaviour, must agree with each other,
// and a picture it gives must be as large as it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "codec/tiff_reader.h"
#include "core/orientation.h"
#include "fuzz_budget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zelvane::DecodeBudget budget = zelvane::fuzzBudgetWithLittleWorkingMemory();
  const std::span<const std::uint8_t> bytes(data, size);
  if (!zelvane::looksLikeTiff(bytes)) return 0;
  const zelvane::Result<zelvane::PictureHeader> header = zelvane::readTiffHeader(bytes);
  const zelvane::Result<zelvane::Picture> picture = zelvane::decodeTiff(bytes, budget);
  if (!picture.ok()) return 0;
  const zelvane::Picture& p = picture.value();
  // A picture comes only from a header that reads, of the same size, turned.
  if (!header.ok() || p.hasAlpha() != header->alpha ||
      (p.size() != header->size && p.size() != zelvane::PictureSize{header->size.height, header->size.width}))
    std::abort();
  volatile std::uint8_t first = p.row(0)[0];
  volatile std::uint8_t last = p.row(p.height() - 1)[p.stride() - 1];
  (void)first;
  (void)last;
  return 0;
}
