#pragma once
// Our reader of Windows BMP files held in memory.
#include <cstdint>
#include <span>

#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

// True when the data begins with "BM".
bool looksLikeBmp(std::span<const std::uint8_t> bytes);

// The picture the file holds: 24-bit for up to 24 bits per pixel, 32-bit for
// 32. A failure when the layout is not one we read, any offset, size or
// count points outside the data, or the picture is beyond the budget.
[[nodiscard]] Result<Picture> readBmp(std::span<const std::uint8_t> bytes, const DecodeBudget& budget = {});

}  // namespace zelvane
