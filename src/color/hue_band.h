#pragma once
// The correction band a picked color sets: its hue -/+ 20.
#include "color/filter_pass.h"

namespace zelvane {

inline constexpr int kHueBandHalfWidth = 20;

HueBand hueBandAround(PackedColor color);

}  // namespace zelvane
