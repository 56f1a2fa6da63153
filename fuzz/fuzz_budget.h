#pragma once
// The budget the readers are fuzzed and replayed under, far below the
// program's: pictures larger than any fuzz input can describe in earnest are
// refused from their header, not filled.
#include <cstdint>

#include "core/decode_budget.h"

namespace zelvane {

inline DecodeBudget fuzzBudget() {
  DecodeBudget budget;
  budget.maxPixels = std::uint64_t{1} << 20;
  budget.maxBytes = std::uint64_t{64} << 20;
  budget.pixelsAlwaysAllowed = std::uint64_t{1} << 18;
  return budget;
}

// The same, with a reader's working memory held low too (TIFF's strip and
// tile buffers, WebP's canvas).
inline DecodeBudget fuzzBudgetWithLittleWorkingMemory() {
  DecodeBudget budget = fuzzBudget();
  budget.workingBytesAlwaysAllowed = std::uint64_t{16} << 20;
  return budget;
}

}  // namespace zelvane
