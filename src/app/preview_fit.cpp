#include "app/preview_fit.h"

#include <cmath>

namespace zelvane {
namespace {

int roundHalfToEven(double value) { return static_cast<int>(std::nearbyint(value)); }

}  // namespace

PictureSize fittedPreviewSize(PictureSize picture, PictureSize box) {
  if (picture.width <= box.width && picture.height <= box.height) return picture;
  const double w = picture.width;
  const double h = picture.height;
  if (h < w) return {roundHalfToEven(box.height / (h / w)), box.height};
  if (w < h) return {box.width, roundHalfToEven(box.width / (w / h))};
  return {box.height, box.height};
}

}  // namespace zelvane
