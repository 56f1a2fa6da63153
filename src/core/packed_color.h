#pragma once
// A color of 8-bit channels packed in one word, as the filter, the screen and
// the window's swatch pass it around.
#include <cstdint>

namespace zelvane {

// Red in bits 0-7, green in bits 8-15, blue in bits 16-23.
using PackedColor = std::uint32_t;

constexpr int redOf(PackedColor c) { return static_cast<int>(c & 255u); }
constexpr int greenOf(PackedColor c) { return static_cast<int>((c >> 8) & 255u); }
constexpr int blueOf(PackedColor c) { return static_cast<int>((c >> 16) & 255u); }
constexpr PackedColor makeColor(int red, int green, int blue) {
  return static_cast<PackedColor>(red) + 256u * static_cast<PackedColor>(green) +
         65536u * static_cast<PackedColor>(blue);
}

}  // namespace zelvane
