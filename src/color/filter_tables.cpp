#include "color/filter_tables.h"

#include <cstddef>
#include <cstdlib>

namespace zelvane {

int hueOfDifferences(int redMinusGreen, int greenMinusBlue) {
  int blue = 0, green = greenMinusBlue, red = greenMinusBlue + redMinusGreen;
  const int lowest = min3(red, green, blue);
  red -= lowest;
  green -= lowest;
  blue -= lowest;
  return computeHue(makeColor(red, green, blue));
}

GrayMask::GrayMask(const FilterSettings& settings) {
  // The outcome per hue first, then per pair of differences.
  std::array<bool, 360> grayHue{};
  for (int hue = 0; hue < 360; ++hue) grayHue[static_cast<std::size_t>(hue)] = hueTurnsGray(hue, settings);
  // Pairs no color has (|r - b| > 255) and the rows' padding are never
  // looked up; they count as hue 0.
  bits_.fill(0);
  for (int i = 0; i < kDifferenceCount; ++i) {
    const int redMinusGreen = i / kDifferenceRow - 255, greenMinusBlue = i % kDifferenceRow - 255;
    const bool reachable = greenMinusBlue <= 255 && std::abs(redMinusGreen + greenMinusBlue) <= 255;
    const int hue = reachable ? hueOfDifferences(redMinusGreen, greenMinusBlue) : 0;
    if (grayHue[static_cast<std::size_t>(hue)]) bits_[static_cast<std::size_t>(i / 64)] |= std::uint64_t{1} << (i % 64);
  }
}

}  // namespace zelvane
