// Any bytes through the JPEG XL reader, linked in rather than opened as a
// module: recognition by the signature, the reader over libjxl (the
// system's, not instrumented) and the EXIF it keeps, set upright, must never
// read or write out of bounds, leak or hit undefined behaviour, and a picture
// it gives must be as large as it says.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/exif_orientation.h"
#include "codec/jxl/jxl_decoder.h"
#include "codec/jxl_signature.h"

namespace {

// A budget far below the program's: pictures larger than any fuzz input can
// describe in earnest are refused from their header, not filled.
zelvane::DecodeBudget fuzzBudget() {
  zelvane::DecodeBudget budget;
  budget.maxPixels = std::uint64_t{1} << 16;
  budget.maxBytes = std::uint64_t{64} << 20;
  budget.pixelsAlwaysAllowed = std::uint64_t{1} << 14;
  return budget;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zelvane::DecodeBudget budget = fuzzBudget();
  const std::span<const std::uint8_t> bytes(data, size);
  if (!zelvane::looksLikeJxl(bytes)) return 0;
  (void)zelvane::readJxlHeader(bytes);
  zelvane::Result<zelvane::Picture> picture = zelvane::decodeJxl(bytes, budget);
  if (!picture.ok()) return 0;
  if (picture->metadata()) {
    zelvane::PhotoMetadata metadata = *picture->metadata();
    zelvane::setExifUpright(metadata.exif);
  }
  const zelvane::Picture& p = picture.value();
  volatile std::uint8_t first = p.row(0)[0];
  volatile std::uint8_t last = p.row(p.height() - 1)[p.stride() - 1];
  (void)first;
  (void)last;
  return 0;
}
