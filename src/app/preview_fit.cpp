#include "app/preview_fit.h"

#include <algorithm>
#include <cstdint>

namespace zelvane {
namespace {

// numerator / denominator rounded half to even, for positive numbers.
int divideHalfToEven(std::int64_t numerator, std::int64_t denominator) {
  std::int64_t quotient = numerator / denominator;
  const std::int64_t twiceRest = 2 * (numerator % denominator);
  if (twiceRest > denominator || (twiceRest == denominator && quotient % 2 == 1)) ++quotient;
  return static_cast<int>(quotient);
}

}  // namespace

PictureSize fittedPreviewSize(PictureSize picture, PictureSize box) {
  if (picture.width <= box.width && picture.height <= box.height) return picture;
  const std::int64_t w = picture.width, h = picture.height;
  // Wider than the box's aspect (w / h >= bw / bh): the width touches the box.
  if (w * box.height >= h * box.width) return {box.width, std::max(1, divideHalfToEven(h * box.width, w))};
  return {std::max(1, divideHalfToEven(w * box.height, h)), box.height};
}

}  // namespace zelvane
