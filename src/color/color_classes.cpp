/*
 * Computes a color's hue in whole degrees through fixed double and float steps, classifies it by
 * the first matching range of the table, and forms a luma gray rounded half to even.
 */
#include "color/color_classes.h"

#include <cmath>

namespace zelvane {
namespace {

// Halves go away from zero, on the signed value, before 360 is added.
int roundHalfAwayFromZero(float t) {
  const double v = t;
  return static_cast<int>(v > 0.0 ? std::floor(v + 0.5) : std::ceil(v - 0.5));
}

}  // namespace

std::string colorClassKeyList() {
  std::string list;
  // The separator goes in only once the list already holds a key, so there is none before the
  // first.
  for (const ColorClassName& c : kColorClassNames) list += (list.empty() ? "" : ", ") + std::string(c.key);
  return list;
}

int computeHue(PackedColor color) {
  const int r = redOf(color), g = greenOf(color), b = blueOf(color);
  const int max = max3(r, g, b), min = min3(r, g, b);
  const int d = max - min;
  // A gray color (max equals min) has no hue and gets 0, which also keeps d from being a divisor
  // of zero.
  if (d == 0) return 0;

  double q;
  // Ties go to red first, then green; e.g. r=255, g=0, b=255 gives q=-1, t=-60, hue -60, returned
  // as 300.
  if (max == r) {
    q = static_cast<double>(g - b) + 0.0;
    q = q / static_cast<double>(d);
  } else if (max == g) {
    q = (static_cast<double>(b - r) + 0.0) / static_cast<double>(d);
    q = q + 2.0;
  } else {
    q = (static_cast<double>(r - g) + 0.0) / static_cast<double>(d);
    q = q + 4.0;
  }
  const float s = static_cast<float>(q);
  const float t = s * 60.0f;
  const int hue = roundHalfAwayFromZero(t);
  return hue < 0 ? hue + 360 : hue;
}

std::optional<ColorClass> classifyHue(int hue) {
  // The first range holding the hue wins, so hue 9 is Red, never Orange.
  for (const HueRange& range : kHueRanges) {
    if (range.low <= hue && hue <= range.high) return range.colorClass;
  }
  return std::nullopt;
}

int grayLevel(int red, int green, int blue) {
  double a = static_cast<double>(red) * kRedWeight;
  a = a + static_cast<double>(green) * kGreenWeight;
  a = a + static_cast<double>(blue) * kBlueWeight;
  a = a + 0.0;
  return static_cast<int>(std::nearbyint(a));  // default rounding: half to even
}

}  // namespace zelvane
