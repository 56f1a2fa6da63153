// Any bytes through decodePicture: recognition, the BMP reader and the JPEG
// decoder must never read or write out of bounds, leak or hit undefined
// behaviour, whatever the file holds. Nothing is skipped: a huge claim is
// refused by the loader itself.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/picture_file.h"

namespace {

// The program's budget with smaller allowances for pictures and scan work,
// both whatever the file's size and for each of its bytes: every refusal is
// reached as in the program, but an input that stays within the budget costs
// a millisecond or two under the sanitizers, not seconds.
zelvane::DecodeBudget fuzzBudget() {
  zelvane::DecodeBudget budget;
  budget.pixelsAlwaysAllowed = std::uint64_t{1} << 16;
  budget.pixelsPerFileByte = 4;
  budget.scanBlocksAlwaysAllowed = std::uint64_t{1} << 14;
  budget.scanBlocksPerFileByte = 4;
  return budget;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const zelvane::Result<zelvane::Picture> picture = zelvane::decodePicture(std::span(data, size), fuzzBudget());
  if (picture.ok()) {
    // The first and last byte of the pixels must lie inside their allocation.
    const zelvane::Picture& p = picture.value();
    volatile std::uint8_t first = p.row(0)[0];
    volatile std::uint8_t last = p.row(p.height() - 1)[p.stride() - 1];
    (void)first;
    (void)last;
  }
  return 0;
}
