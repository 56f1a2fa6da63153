#include "color/filter_pass.h"

#include <cstddef>

#include "color/filter_rows.h"
#include "color/filter_tables.h"

namespace zelvane {

bool hueTurnsGray(int hue, const FilterSettings& settings) {
  const std::optional<ColorClass> colorClass = classifyHue(hue);
  const bool classDropped = colorClass && !settings.keep[static_cast<std::size_t>(*colorClass)];
  const bool inBand = settings.correction && settings.band.low < hue && hue < settings.band.high;
  return classDropped || inBand;
}

PackedColor filteredColor(PackedColor color, const FilterSettings& settings) {
  if (!hueTurnsGray(computeHue(color), settings)) return color;
  const int gray = grayLevel(redOf(color), greenOf(color), blueOf(color));
  return makeColor(gray, gray, gray);
}

void applyFilter(Picture& picture, const FilterSettings& settings) {
  // The outcome of a pixel depends on its own color only, so the rows are
  // walked in memory order, each pixel decided by the tables.
  const PreparedFilter filter(settings);
  filter.filterRows(picture.writableRow(0), picture.stride(), picture.width(), picture.height(),
                    picture.bytesPerPixel());
}

}  // namespace zelvane
