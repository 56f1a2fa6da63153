#pragma once
// What a photo file says about its picture besides the pixels, kept so that a
// saved copy says it too.
#include <cstdint>
#include <vector>

namespace zelvane {

struct PhotoMetadata {
  std::vector<std::uint8_t> exif;  // the whole APP1 payload, from "Exif\0\0" on
  std::vector<std::uint8_t> xmp;   // the whole APP1 payload, from the XMP name on
  std::vector<std::uint8_t> icc;   // the ICC profile, its chunks joined

  bool empty() const { return exif.empty() && xmp.empty() && icc.empty(); }
};

}  // namespace zelvane
