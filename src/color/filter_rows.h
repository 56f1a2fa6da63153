#pragma once
// The filter pass over rows of pixels, in plain C++ or with the vector units
// of the processor. Every path gives exactly the bytes of the plain one.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "color/filter_pass.h"
#include "color/filter_tables.h"
#include "color/filter_wedges.h"

namespace zelvane {

enum class FilterPath { Scalar, Avx2, Avx512 };

inline constexpr FilterPath kAllFilterPaths[] = {FilterPath::Scalar, FilterPath::Avx2, FilterPath::Avx512};

const char* filterPathName(FilterPath path);

// Whether this processor can run the path (Scalar always can).
bool filterPathAvailable(FilterPath path);

// The fastest path this processor has, or Scalar when the environment sets
// ZELVANE_FORCE_SCALAR to anything but "" or "0".
FilterPath chosenFilterPath();

// Filters `rows` rows of `width` pixels in place, each `stride` bytes after
// the one before, with `bytesPerPixel` 3 (R,G,B) or 4 (R,G,B,A; alpha never
// changes), under `settings`. A path the processor lacks runs as Scalar.
void filterRows(FilterPath path, std::uint8_t* firstRow, std::size_t stride, int width, int rows, int bytesPerPixel,
                const FilterSettings& settings);

// A pass prepared once for its settings: for a vector path its wedges, else
// the mask. Bands of rows filtered one after the other (the rows of a picture
// on their way to the encoder) then cost only their pixels.
class PreparedFilter {
 public:
  explicit PreparedFilter(const FilterSettings& settings, FilterPath path = chosenFilterPath());

  // As filterRows above, on this pass's path.
  void filterRows(std::uint8_t* firstRow, std::size_t stride, int width, int rows, int bytesPerPixel) const;

 private:
  FilterPath path_;
  std::variant<GrayWedges, GrayMask> decision_;  // the mask for the plain pass
};

}  // namespace zelvane
