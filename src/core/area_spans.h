#pragma once
// The pieces of area averaging that a whole picture and rows as they come
// share: which source pixels cover a target pixel along one axis, and the
// horizontal pass over a row of weighted column sums.
#include <cstdint>
#include <span>
#include <vector>

namespace zelvane {

// How source pixels [first, last] cover one target pixel along one axis, in
// units where a source pixel is `target` long and a target pixel `source`
// long: the first and last pixel may be covered in part, those between fully.
struct AreaSpan {
  int first = 0;
  int last = 0;
  std::uint32_t firstWeight = 0;
  std::uint32_t lastWeight = 0;  // 0 when first == last
};

std::vector<AreaSpan> areaSpans(int source, int target);

// One target row, `channels` bytes a pixel, from `column`: per source value,
// the sum of its column's source values weighted along the other axis. Every
// target pixel covers `area` weight units; a whole source column weighs
// `fullColumn` (the target width).
void averageColumns(const std::uint32_t* column, std::span<const AreaSpan> columns, int channels, std::uint64_t area,
                    std::uint64_t fullColumn, std::uint8_t* out);

}  // namespace zelvane
