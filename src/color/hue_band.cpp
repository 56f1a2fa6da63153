/*
 * Gives the band of hues within kHueBandHalfWidth of a color's hue, unwrapped.
 */
#include "color/hue_band.h"

namespace zelvane {

HueBand hueBandAround(PackedColor color) {
  const int hue = computeHue(color);
  return {hue - kHueBandHalfWidth, hue + kHueBandHalfWidth};
}

}  // namespace zelvane
