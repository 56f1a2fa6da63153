#include "core/picture.h"

namespace zelvane {

void flattenRowOverWhite(const std::uint8_t* rgba, std::uint8_t* rgb, int width) {
  for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
    const unsigned alpha = rgba[3];
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>((65025u - alpha * (255u - rgba[c])) / 255u);
  }
}

}  // namespace zelvane
