// Any bytes through the HEIF pre-read, our own walk of a file's boxes before
// libheif sees it: it must never read or write out of bounds, recurse without
// end or hit undefined behaviour, and what it gives must hold together (a
// header of a size it weighed, a fault only beside a weight).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "codec/heif_preread.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const zelvane::Result<zelvane::HeifWeight> weight = zelvane::preReadHeif(bytes);
  const zelvane::Result<zelvane::PictureHeader> header = zelvane::readHeifHeader(bytes);
  const bool faultBesideWeight = weight.ok() && weight->fault.has_value();
  if (weight.ok() != (header.ok() || faultBesideWeight)) std::abort();
  if (header.ok()) {
    const zelvane::PictureHeader& h = header.value();
    if (h.size.width <= 0 || h.size.height <= 0) std::abort();
    if (weight->decodedPixels == 0 || h.peakBytes < size) std::abort();
  }
  return 0;
}
