#pragma once
// What every picture reader gives, whichever library it runs on: its header
// read first (enough to weigh the decode before anything large is made),
// then the picture. A row of the table of readers points at these.
#include <cstdint>
#include <span>

#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

// What a reader learns from a file's first bytes, before it decodes.
struct PictureHeader {
  PictureSize size;  // as the file stores it, before any orientation
  bool alpha = false;
  int bitsPerSample = 8;
  // What the decode holds at its peak (peakBytes of its DecodeParts,
  // core/working_memory.h), the file's bytes included.
  std::uint64_t peakBytes = 0;
};

// The header of a file of the reader's format, or why it cannot be read.
using HeaderFunction = Result<PictureHeader> (*)(std::span<const std::uint8_t> bytes);
// The picture upright, 24-bit or 32-bit with alpha, its metadata and read
// notes set; refused by the budget from its header before it is decoded.
using DecodeFunction = Result<Picture> (*)(std::span<const std::uint8_t> bytes, const DecodeBudget& budget);

// What the entry point of a reader's module gives (platform/on_demand_module.h):
// the module is built from this tree with the program, so the table may carry
// C++ types. Its functions are safe to call from several threads at once.
struct ReaderModuleTable {
  static constexpr std::uint32_t kVersion = 2;
  HeaderFunction header;  // null when the program reads the header itself
  DecodeFunction decode;
};

}  // namespace zelvane
