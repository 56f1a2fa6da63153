/*
 * Derives a decode's limits from available memory and checks a picture against them: fixed caps,
 * caps that grow with the file's size, and an optional shared claim. refusal runs the checks in
 * order and returns the first failure; tooLarge words the message after whatever set the limit.
 */
#include "core/decode_budget.h"

#include <algorithm>
#include <string>

#include "core/working_memory.h"

namespace zelvane {

DecodeBudget DecodeBudget::forAvailableMemory(std::uint64_t availableBytes) {
  DecodeBudget budget;
  // Dividing first keeps the product from overflowing; with 8 GB available this gives 6 GB, and
  // the 3 GB default still wins.
  budget.maxBytes = std::min(budget.maxBytes, availableBytes / 4 * 3);
  return budget;
}

Failure DecodeBudget::tooLarge(std::uint64_t neededBytes, std::uint64_t mayUseBytes) const {
  // E.g. 64.5 MB needed against 64.5 MB allowed reads as 65 MB against 64 MB.
  constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;
  // Rounded apart, so that the two figures never read alike.
  const std::string needs = std::to_string(neededBytes / kMegabyte + (neededBytes % kMegabyte != 0)) + " MB";
  const std::string mayUse = std::to_string(mayUseBytes / kMegabyte) + " MB";
  switch (limit) {
    // Falls through to the plain message after the switch.
    case MemoryLimit::Available: break;
    case MemoryLimit::RunDefault:
      return {FailureKind::TooLarge, "it is too large: it needs " + needs + ", the run may use " + mayUse +
                                         " (three quarters of the memory free; --memory sets it)"};
    case MemoryLimit::MemoryOption:
      return {FailureKind::TooLarge,
              "it is too large: it needs " + needs + ", the run may use " + mayUse + " (--memory)"};
  }
  return {FailureKind::TooLarge, "it is too large: it needs " + needs + ", " + mayUse + " of memory may be used"};
}

std::uint64_t DecodeBudget::maxScanBlocks(std::uint64_t fileBytes) const {
  // The floor or 32 blocks a file byte, whichever is more.
  return std::max(scanBlocksAlwaysAllowed, fileBytes * scanBlocksPerFileByte);
}

std::uint64_t DecodeBudget::maxArithmeticCoefficients(std::uint64_t fileBytes) const {
  return std::max(arithmeticCoefficientsAlwaysAllowed, timesSaturating(fileBytes, arithmeticCoefficientsPerFileByte));
}

std::uint64_t DecodeBudget::maxWorkingBytes(std::uint64_t fileBytes) const {
  // A product that would overflow is taken as kUncountable.
  const std::uint64_t forItsSize =
      fileBytes > kUncountable / workingBytesPerFileByte ? kUncountable : fileBytes * workingBytesPerFileByte;
  // Never more than maxBytes, however large the file.
  return std::min(maxBytes, std::max(workingBytesAlwaysAllowed, forItsSize));
}

std::optional<Failure> DecodeBudget::refusal(std::uint64_t pixels, std::uint64_t workingBytes,
                                             std::uint64_t fileBytes) const {
  // The cheap fixed and size-based checks come first, so a file they refuse never takes anything
  // from a shared claim.
  if (pixels > maxPixels) return Failure{FailureKind::TooLarge, "it is too large"};
  // With a claim, the most is what the run shares among its files.
  if (workingBytes > maxBytes) return tooLarge(workingBytes, maxBytes);
  const std::uint64_t claimable = std::max(pixelsAlwaysAllowed, fileBytes * pixelsPerFileByte);
  if (pixels > claimable)
    return Failure{FailureKind::TooLarge,
                   "it claims " + std::to_string(pixels) + " pixels but holds far too little data for them"};
  if (workingBytes > maxWorkingBytes(fileBytes))
    return Failure{FailureKind::TooLarge, "decoding it needs " + std::to_string(workingBytes >> 20) +
                                              " MB, far more than a file of its size can need"};
  // The file's own bytes are claimed alongside the working bytes; the message compares them with
  // the whole pool.
  if (claim && !claim->take(workingBytes + fileBytes)) return tooLarge(workingBytes + fileBytes, claim->poolSize());
  // Reached only after take succeeded.
  if (claim) claim->admitted();  // its whole claim is known
  return std::nullopt;
}

}  // namespace zelvane
