#pragma once
// Readers of picture formats beyond our own BMP and JPEG readers, given by
// the program: the toolkit's image readers (PNG, GIF, WebP, TIFF) and the
// HEIF module (HEIC, AVIF; formats/heif_pictures.h), asked in turn
// (formats/formats_in_turn.h).
#include <cstdint>
#include <span>
#include <string>

#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

class OtherFormats {
 public:
  virtual ~OtherFormats() = default;
  // Whether the file's first bytes (at least kFormatSniffBytes of them when
  // the file has that many) are of a format these readers take.
  virtual bool recognises(std::span<const std::uint8_t> head) const = 0;
  // The picture, 24-bit, or 32-bit when the file has transparency; a picture
  // beyond the budget is refused before it is decoded.
  virtual Result<Picture> decode(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) const = 0;
  // The file dialog's patterns for these formats ("*.png *.gif ...") and the
  // names a user knows them by ("PNG, GIF, WebP, TIFF").
  virtual std::string patterns() const = 0;
  virtual std::string names() const = 0;
};

// How many first bytes decide a file's format.
inline constexpr std::size_t kFormatSniffBytes = 16;

}  // namespace zelvane
