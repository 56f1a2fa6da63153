/*
 * Weighs a JPEG stream's scans against a budget: scanWeightFor sets limits scaled to the file's
 * size with empty totals, weighScan adds each scan's blocks and arithmetic-coded coefficients in
 * turn, and scanWeightFailure names the first limit passed.
 */
#include "codec/jpeg_scan_weight.h"

#include <algorithm>
#include <string>

namespace zelvane {

JpegScanWeight scanWeightFor(const DecodeBudget& budget, std::uint64_t fileBytes) {
  JpegScanWeight weight{};
  weight.maxScans = budget.maxScans;
  weight.maxBlocks = budget.maxScanBlocks(fileBytes);
  weight.maxArithmeticCoefficients = budget.maxArithmeticCoefficients(fileBytes);
  return weight;
}

bool weighScan(JpegScanWeight& weight, const JpegScan& scan) {
  weight.blocks += scan.blocks;
  // An arithmetic-coded scan decides on every coefficient of its band in
  // every block (core/decode_budget.h); a sequential scan's band is all 64.
  if (scan.arithmetic) {
    // Ss 1 to Se 5 gives a band of 5; a reversed or oversized band is clamped into 1..64.
    const int band = scan.progressive ? std::clamp(scan.bandEnd - scan.bandStart + 1, 1, 64) : 64;
    weight.arithmeticCoefficients += scan.blocks * static_cast<std::uint64_t>(band);
  }
  // Once raised, a flag stays set for every later scan.
  weight.tooManyScans = weight.tooManyScans || scan.number > weight.maxScans;
  weight.tooMuchWork = weight.tooMuchWork || weight.blocks > weight.maxBlocks ||
                       weight.arithmeticCoefficients > weight.maxArithmeticCoefficients;
  return !weight.tooManyScans && !weight.tooMuchWork;
}

Failure scanWeightFailure(const JpegScanWeight& weight) {
  // When both limits are passed, the scan count is the reason given.
  if (weight.tooManyScans)
    return {FailureKind::TooLarge, "it has more than " + std::to_string(weight.maxScans) + " scans"};
  return {FailureKind::TooLarge, "its scans are far more work to decode than a file of its size can need"};
}

}  // namespace zelvane
