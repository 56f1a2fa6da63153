#pragma once
// PNG, GIF (its first frame), WebP and TIFF through Qt's image readers. They
// need no display.
#include "formats/other_formats.h"

namespace zelvane {

class QtImageFormats final : public OtherFormats {
 public:
  bool recognises(std::span<const std::uint8_t> head) const override;
  Result<Picture> decode(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) const override;
  std::string patterns() const override;
  std::string names() const override;
};

}  // namespace zelvane
