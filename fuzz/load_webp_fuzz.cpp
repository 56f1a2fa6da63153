// Any bytes through the WebP reader over libwebp (the system's, not
// instrumented): its header, then its decode, must never read or write out
// of bounds, leak or hit undefined behaviour, must agree with each other,
// and a picture it gives must be as large as it says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "codec/webp_reader.h"
#include "fuzz_budget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zelvane::DecodeBudget budget = zelvane::fuzzBudgetWithLittleWorkingMemory();
  const std::span<const std::uint8_t> bytes(data, size);
  if (!zelvane::looksLikeWebp(bytes)) return 0;
  const zelvane::Result<zelvane::PictureHeader> header = zelvane::readWebpHeader(bytes);
  const zelvane::Result<zelvane::Picture> picture = zelvane::decodeWebp(bytes, budget);
  if (!picture.ok()) return 0;
  const zelvane::Picture& p = picture.value();
  if (!header.ok() || p.size() != header->size || p.hasAlpha() != header->alpha) std::abort();
  volatile std::uint8_t first = p.row(0)[0];
  volatile std::uint8_t last = p.row(p.height() - 1)[p.stride() - 1];
  (void)first;
  (void)last;
  return 0;
}
