/*
 * Cuts one axis into one span of source pixels per target pixel, weighting the partly covered
 * ends, then uses those spans to average a row of weighted column sums into rounded bytes.
 */
#include "core/area_spans.h"

namespace zelvane {

std::vector<AreaSpan> areaSpans(int source, int target) {
  std::vector<AreaSpan> spans(static_cast<std::size_t>(target));
  for (int t = 0; t < target; ++t) {
    // E.g. source 5, target 2, t = 0: begin 0, end 5, so pixels 0..2 with firstWeight 2,
    // lastWeight 1, and pixel 1 in between weighs target = 2; 2 + 2 + 1 = source.
    const std::int64_t begin = std::int64_t{t} * source;  // in 1/target source pixels
    const std::int64_t end = begin + source;
    AreaSpan& span = spans[static_cast<std::size_t>(t)];
    span.first = static_cast<int>(begin / target);
    span.last = static_cast<int>((end - 1) / target);
    // One source pixel covers the whole target pixel, so it carries all `source` units.
    if (span.first == span.last) {
      span.firstWeight = static_cast<std::uint32_t>(source);
    } else {
      span.firstWeight = static_cast<std::uint32_t>(std::int64_t{span.first + 1} * target - begin);
      span.lastWeight = static_cast<std::uint32_t>(end - std::int64_t{span.last} * target);
    }
  }
  return spans;
}

void averageColumns(const std::uint32_t* column, std::span<const AreaSpan> columns, int channels, std::uint64_t area,
                    std::uint64_t fullColumn, std::uint8_t* out) {
  for (const AreaSpan& c : columns) {
    for (int ch = 0; ch < channels; ++ch) {
      const std::uint32_t* v = column + std::size_t(channels) * c.first + ch;
      std::uint64_t total = std::uint64_t(v[0]) * c.firstWeight;
      const std::size_t between = static_cast<std::size_t>(c.last - c.first);
      if (between > 0) {
        std::uint64_t inside = 0;
        // The fully covered pixels are summed plainly and weighted once by fullColumn below.
        for (std::size_t k = 1; k < between; ++k) inside += v[channels * k];
        total += inside * fullColumn + std::uint64_t(v[channels * between]) * c.lastWeight;
      }
      *out++ = static_cast<std::uint8_t>((total + area / 2) / area);
    }
  }
}

}  // namespace zelvane
