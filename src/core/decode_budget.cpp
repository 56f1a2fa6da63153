#include "core/decode_budget.h"

#include <algorithm>
#include <string>

#include "core/working_memory.h"

namespace zelvane {

DecodeBudget DecodeBudget::forAvailableMemory(std::uint64_t availableBytes) {
  DecodeBudget budget;
  budget.maxBytes = std::min(budget.maxBytes, availableBytes / 4 * 3);
  return budget;
}

std::uint64_t DecodeBudget::maxScanBlocks(std::uint64_t fileBytes) const {
  return std::max(scanBlocksAlwaysAllowed, fileBytes * scanBlocksPerFileByte);
}

std::uint64_t DecodeBudget::maxArithmeticCoefficients(std::uint64_t fileBytes) const {
  return std::max(arithmeticCoefficientsAlwaysAllowed, timesSaturating(fileBytes, arithmeticCoefficientsPerFileByte));
}

std::uint64_t DecodeBudget::maxWorkingBytes(std::uint64_t fileBytes) const {
  const std::uint64_t forItsSize =
      fileBytes > kUncountable / workingBytesPerFileByte ? kUncountable : fileBytes * workingBytesPerFileByte;
  return std::min(maxBytes, std::max(workingBytesAlwaysAllowed, forItsSize));
}

std::optional<Failure> DecodeBudget::refusal(std::uint64_t pixels, std::uint64_t workingBytes,
                                             std::uint64_t fileBytes) const {
  if (pixels > maxPixels) return Failure{FailureKind::TooLarge, "it is too large"};
  // With a claim, the most is what the run shares among its files.
  if (workingBytes > maxBytes)
    return Failure{FailureKind::TooLarge, claim ? "it is too large for the memory the run may use"
                                                : "it is too large for the memory available"};
  const std::uint64_t claimable = std::max(pixelsAlwaysAllowed, fileBytes * pixelsPerFileByte);
  if (pixels > claimable)
    return Failure{FailureKind::TooLarge,
                   "it claims " + std::to_string(pixels) + " pixels but holds far too little data for them"};
  if (workingBytes > maxWorkingBytes(fileBytes))
    return Failure{FailureKind::TooLarge, "decoding it needs " + std::to_string(workingBytes >> 20) +
                                              " MB, far more than a file of its size can need"};
  if (claim && !claim->take(workingBytes + fileBytes))
    return Failure{FailureKind::TooLarge, "it is too large for the memory the run may use"};
  if (claim) claim->admitted();  // its whole claim is known
  return std::nullopt;
}

}  // namespace zelvane
