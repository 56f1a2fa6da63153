#include "core/resample.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "core/area_spans.h"

namespace zelvane {
namespace {

// Adds a row's bytes to the column sums; a plain loop the compiler turns into
// vector adds.
void addRow(const std::uint8_t* __restrict row, std::size_t count, std::uint32_t* __restrict sums) {
  for (std::size_t i = 0; i < count; ++i) sums[i] += row[i];
}

}  // namespace

Result<Picture> resample(const Picture& source, PictureSize size) {
  if (size == source.size()) return source;
  const int width = size.width, height = size.height;
  Result<Picture> made = Picture::make(width, height, source.format());
  if (!made) return made;
  Picture& result = *made;
  const int channels = source.bytesPerPixel();
  try {
    const std::vector<AreaSpan> columns = areaSpans(source.width(), width);
    const std::vector<AreaSpan> rows = areaSpans(source.height(), height);
    const std::size_t values = source.stride();
    // Per target row: the sums of the fully covered source rows, column by
    // column, then those sums with the partly covered rows weighted in.
    std::vector<std::uint32_t> inner(values);
    std::vector<std::uint32_t> column(values);
    // Every target pixel covers source width x source height weight units.
    const std::uint64_t area = std::uint64_t(source.width()) * std::uint64_t(source.height());
    const auto fullRow = static_cast<std::uint32_t>(height);
    const auto fullColumn = static_cast<std::uint64_t>(width);
    for (int ty = 0; ty < height; ++ty) {
      const AreaSpan& span = rows[static_cast<std::size_t>(ty)];
      std::fill(inner.begin(), inner.end(), 0u);
      for (int sy = span.first + 1; sy < span.last; ++sy) addRow(source.row(sy), values, inner.data());
      // At most (source height + height) x 255: no overflow.
      const std::uint8_t* first = source.row(span.first);
      const std::uint8_t* last = source.row(span.last);
      for (std::size_t i = 0; i < values; ++i)
        column[i] = inner[i] * fullRow + first[i] * span.firstWeight + last[i] * span.lastWeight;
      averageColumns(column.data(), columns, channels, area, fullColumn, result.writableRow(ty));
    }
  } catch (const std::bad_alloc&) {
    return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  }
  return made;
}

}  // namespace zelvane
