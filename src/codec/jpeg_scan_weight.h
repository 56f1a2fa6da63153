#pragma once
// The work a JPEG's scans ask for, weighed scan by scan before each is
// decoded: how many scans, how many blocks they walk in all, and how many
// coefficients their arithmetic-coded bands decide on (core/decode_budget.h
// says why each is limited). The JPEG reader weighs each scan as libjpeg
// begins it; the TIFF reader weighs the scans of its JPEG-compressed strips
// and tiles from their markers before libtiff decodes any. Plain data, so
// that it may live in libjpeg's C memory.
#include <cstdint>

#include "core/decode_budget.h"
#include "core/result.h"

namespace zelvane {

struct JpegScanWeight {
  int maxScans;  // of one JPEG stream
  std::uint64_t maxBlocks;
  std::uint64_t maxArithmeticCoefficients;
  std::uint64_t blocks;                  // of every scan weighed so far
  std::uint64_t arithmeticCoefficients;  // of every arithmetic-coded scan weighed so far
  bool tooManyScans;
  bool tooMuchWork;
};

// Nothing weighed yet, with the limits of `budget` for a file of `fileBytes`.
JpegScanWeight scanWeightFor(const DecodeBudget& budget, std::uint64_t fileBytes);

// One scan of a stream: its number in the stream (from 1), the blocks of its
// components, and for an arithmetic-coded scan its band (Ss to Se of a
// progressive file; a sequential scan's band is all 64).
struct JpegScan {
  int number = 1;
  std::uint64_t blocks = 0;
  bool arithmetic = false;
  bool progressive = false;
  int bandStart = 0;  // Ss
  int bandEnd = 63;   // Se
};

// Adds the scan; false once the file is past a limit.
bool weighScan(JpegScanWeight& weight, const JpegScan& scan);

// Why a file past a limit is refused.
Failure scanWeightFailure(const JpegScanWeight& weight);

}  // namespace zelvane
