/*
 * Draws R,G,B,A rows over white as R,G,B, and tells whether a picture has any pixel that is not
 * fully opaque.
 */
#include "core/picture.h"

namespace zelvane {

void flattenRowOverWhite(const std::uint8_t* rgba, std::uint8_t* rgb, int width) {
  for (int x = 0; x < width; ++x, rgba += 4, rgb += 3) {
    const unsigned alpha = rgba[3];
    // Alpha 128 over black gives (65025 - 32640) / 255 = 127; alpha 0 gives 255 (white), and alpha
    // 255 leaves c unchanged. The product never exceeds 65025, so the subtraction cannot wrap.
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint8_t>((65025u - alpha * (255u - rgba[c])) / 255u);
  }
}

bool hasTransparentPixels(const Picture& picture) {
  if (!picture.hasAlpha()) return false;
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* row = picture.row(y);
    for (int x = 0; x < picture.width(); ++x)
      if (row[4 * x + 3] != 255) return true;
  }
  return false;
}

}  // namespace zelvane
