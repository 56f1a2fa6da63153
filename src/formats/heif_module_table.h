#pragma once
// What the HEIF module (codec/heif/, over libheif) gives the program: the
// table its entry point returns. The module is built from this tree with the
// program, so the table may carry C++ types.
#include <cstdint>
#include <span>

#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

struct HeifModuleTable {
  static constexpr std::uint32_t kVersion = 1;
  // The primary picture of a HEIF or AVIF file, upright (irot, imir), 8 bits
  // a channel, with its EXIF (as an APP1 payload, orientation untouched), XMP
  // and ICC profile; or why not. Safe to call from several threads at once.
  Result<Picture> (*decode)(std::span<const std::uint8_t> bytes, const DecodeBudget& budget);
};

inline constexpr const char* kHeifModuleFile = "zelvane_heif.so";
inline constexpr const char* kHeifModuleEntry = "zelvane_heif_module";

}  // namespace zelvane
