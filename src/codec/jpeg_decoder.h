#pragma once
// Our JPEG decoder over libjpeg.
#include <cstdint>
#include <cstdio>
#include <span>

#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

// True when the data begins with a JPEG start-of-image marker.
bool looksLikeJpeg(std::span<const std::uint8_t> bytes);

// The picture the file holds, as 24-bit R,G,B rows: gray, YCbCr, RGB and
// (Adobe) CMYK files are converted, and the rows are turned upright by the
// EXIF orientation. A file cut short gives what it has. A picture beyond the
// budget is refused from its header, before its memory is taken. A failure
// names libjpeg's own reason where it gave one.
[[nodiscard]] Result<Picture> decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeBudget& budget = {});

// A JPEG held in memory, or read from an open file as libjpeg asks for it (so
// that the file's bytes are never all held at once), with its size in bytes.
struct JpegInput {
  std::span<const std::uint8_t> bytes;
  std::FILE* file = nullptr;  // when set, read from here instead of `bytes`
  std::uint64_t size = 0;
};

[[nodiscard]] Result<Picture> decodeJpeg(const JpegInput& input, const DecodeBudget& budget = {});

}  // namespace zelvane
