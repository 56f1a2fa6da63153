// Small files that claim huge pictures or endless work, and their neighbours
// just inside the limits: each load ends with its reason and holds no more
// memory than the picture it gives. The memory is the growth of the resident
// size of a child process that does the load (AddressSanitizer reserves
// terabytes of address space, so an address-space limit cannot be used).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bench/real_photo.h"
#include "formats/picture_file.h"
#include "support/hostile_files.h"
#include "support/load_in_child.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

constexpr long kMegabyte = 1024;  // in kilobytes

struct HostileCase {
  const char* name;
  Bytes file;
  std::uint64_t sparseSize;  // 0: the file is `file`; else `file` then zeros
  int kind;                  // -1: loads, to the size in `said`
  const char* said;          // part of the reason, or the loaded size
  long maxGrownKilobytes;
};

constexpr int kLoads = -1;
constexpr int kTooLarge = static_cast<int>(FailureKind::TooLarge);
constexpr long kRefusedFromTheHeader = 16 * kMegabyte;

TEST(HostileFiles, EachLoadEndsWithItsReasonAndHoldsLittleMemory) {
  const char* tooLarge = "it is too large";
  const char* tooLittleData = "holds far too little data";
  const char* tooMuchWork = "far more work to decode";
  const std::uint64_t overTheCap = DecodeBudget{}.maxFileBytes() + 1;
  const HostileCase cases[] = {
      {"progressive, 65500 x 65500", jpegClaiming(65500, 65500, true), 0, kTooLarge, tooLarge, kRefusedFromTheHeader},
      {"baseline, 65500 x 65500", jpegClaiming(65500, 65500, false), 0, kTooLarge, tooLarge, kRefusedFromTheHeader},
      {"progressive, 32767 x 32767, 1000 empty scans", jpegClaiming(32767, 32767, true, 1000), 0, kTooLarge, tooLarge,
       kRefusedFromTheHeader},
      {"baseline, 32767 x 32767", jpegClaiming(32767, 32767, false), 0, kTooLarge, tooLarge, kRefusedFromTheHeader},
      {"baseline at the pixel limit, 16384 x 16384", jpegClaiming(16384, 16384, false), 0, kTooLarge, tooLittleData,
       kRefusedFromTheHeader},
      // 2^25 pixels: what any file may claim, whatever its size.
      {"baseline, 8192 x 4096", jpegClaiming(8192, 4096, false), 0, kLoads, "8192x4096", 150 * kMegabyte},
      {"baseline, 8192 x 4097", jpegClaiming(8192, 4097, false), 0, kTooLarge, tooLittleData, kRefusedFromTheHeader},
      // A photo's size: its coefficients (36 MB) are held while the scans
      // are walked, until the walk is refused.
      {"progressive, 4000 x 3000, 20000 scans", jpegClaiming(4000, 3000, true, 20000), 0, kTooLarge, tooMuchWork,
       64 * kMegabyte},
      {"progressive, 4000 x 3000, 100 scans", jpegClaiming(4000, 3000, true, 100), 0, kTooLarge, tooMuchWork,
       64 * kMegabyte},
      {"progressive, 4000 x 3000, 60 scans", jpegClaiming(4000, 3000, true, 60), 0, kLoads, "4000x3000",
       100 * kMegabyte},
      {"progressive, 64 x 64, 500 scans", jpegClaiming(64, 64, true, 500), 0, kLoads, "64x64", 8 * kMegabyte},
      {"progressive, 64 x 64, 501 scans", jpegClaiming(64, 64, true, 501), 0, kTooLarge, "more than 500 scans",
       8 * kMegabyte},
      {"RLE8, 32767 x 32767, only an end code", rleClaiming(32767, 32767, 8), 0, kTooLarge, tooLarge,
       kRefusedFromTheHeader},
      {"RLE4, 32767 x 32767, only an end code", rleClaiming(32767, 32767, 4), 0, kTooLarge, tooLarge,
       kRefusedFromTheHeader},
      {"RLE8, 8192 x 4096, only an end code", rleClaiming(8192, 4096, 8), 0, kLoads, "8192x4096", 150 * kMegabyte},
      {"RLE4, 8192 x 4097, only an end code", rleClaiming(8192, 4097, 4), 0, kTooLarge, tooLittleData,
       kRefusedFromTheHeader},
      {"a JPEG start, then zeros past the size cap",
       {0xFF, 0xD8, 0xFF},
       overTheCap,
       kTooLarge,
       tooLarge,
       kRefusedFromTheHeader},
      // Progressive CMYK keeps four components' coefficients: 511 MB for
      // 7992 x 8000 (8 bytes a pixel), 686 MB with the picture, from a file
      // under 1 MB.
      {"progressive CMYK, 7992 x 8000, 999999 bytes", fullColorPaddedTo(jpegClaiming(7992, 8000, true, 0, 4), 999999),
       0, kTooLarge, "decoding it needs 686 MB, far more than a file of its size can need", kRefusedFromTheHeader},
      // Each refinement scan decides on 63 coefficients of each of 65,536
      // blocks: 60 of them are 248 million, within a file's share, 400 are
      // 1.65 billion (6 s before they were counted), refused after 65.
      {"arithmetic, 2048 x 2048, 60 refinement scans", arithmeticRefinementBomb(2048, 2048, 60), 0, kLoads, "2048x2048",
       64 * kMegabyte},
      {"arithmetic, 2048 x 2048, 400 refinement scans", arithmeticRefinementBomb(2048, 2048, 400), 0, kTooLarge,
       tooMuchWork, 64 * kMegabyte},
      {"4 GB of zeros",
       {},
       std::uint64_t{4} << 30,
       static_cast<int>(FailureKind::NotAPicture),
       "not a picture Zelvane reads",
       kRefusedFromTheHeader},
  };
  ScratchFolder folder;
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file("hostile");
    if (c.sparseSize) {
      ASSERT_TRUE(writeSparseFile(path, c.file, c.sparseSize));
    } else {
      ASSERT_LT(c.file.size(), 1000000u) << "a small file, under 1 MB";
      writeFile(path, c.file);
    }
    const LoadEnd load = loadInChild([&] { return loadPictureFile(path); });
    ASSERT_NE(load.kind, -2) << "the load was killed or crashed";
    EXPECT_EQ(load.kind, c.kind) << load.said;
    EXPECT_NE(load.said.find(c.said), std::string::npos) << load.said;
    EXPECT_LE(load.grownKilobytes, c.maxGrownKilobytes);
  }
}

// Real photos coded arithmetically, progressive (as `cjpeg -arithmetic
// -progressive` writes them: the same libjpeg calls) and sequential, open
// within the arithmetic scans' share.
TEST(HostileFiles, ArithmeticCodedPhotosOpen) {
  const bench::PhotoSize size = bench::kPhotoSizes[1];
  const std::vector<std::uint8_t> raster = bench::makePhotoRaster(size);
  for (const bool progressive : {true, false}) {
    SCOPED_TRACE(progressive ? "progressive" : "sequential");
    JpegRecipe recipe;
    recipe.width = size.width;
    recipe.height = size.height;
    recipe.quality = 90;
    recipe.arithmetic = true;
    recipe.progressive = progressive;
    const Bytes file = makeJpeg(recipe, raster);
    const LoadEnd load = loadInChild([&] { return decodePicture(file, DecodeBudget{}); });
    ASSERT_NE(load.kind, -2) << "the load was killed or crashed";
    EXPECT_EQ(load.kind, kLoads) << load.said;
    EXPECT_EQ(load.said, "2000x1500");
  }
}

// A decode of the file's bytes in a child, under `budget`.
// Under a budget of 64 MB of working memory, pictures on either side of it:
// the one inside loads and holds no more than the budget, the one outside is
// refused from its header. The coefficients of every component count.
TEST(HostileFiles, WorkingMemoryIsWeighedForEveryComponentCount) {
  DecodeBudget budget;
  budget.workingBytesAlwaysAllowed = std::uint64_t{64} << 20;
  struct Case {
    const char* name;
    Bytes file;
    int kind;
    const char* said;
  };
  const Case cases[] = {
      // 3 bytes a pixel of picture, 8 of coefficients, 16 MB of libjpeg's own.
      {"progressive CMYK, 2100 x 2100", jpegClaiming(2100, 2100, true, 0, 4), kLoads, "2100x2100"},
      {"progressive CMYK, 2200 x 2200", jpegClaiming(2200, 2200, true, 0, 4), kTooLarge, "far more than a file"},
      // 3 + 3 bytes a pixel: the color components are sampled at half.
      {"progressive YCbCr, 2400 x 2400", jpegClaiming(2400, 2400, true), kLoads, "2400x2400"},
      {"progressive YCbCr, 3000 x 3000", jpegClaiming(3000, 3000, true), kTooLarge, "far more than a file"},
      {"baseline CMYK, 4000 x 4000", jpegClaiming(4000, 4000, false, 0, 4), kLoads, "4000x4000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadEnd load = loadInChild([&] { return decodePicture(c.file, budget); });
    ASSERT_NE(load.kind, -2) << "the load was killed or crashed";
    EXPECT_EQ(load.kind, c.kind) << load.said;
    EXPECT_NE(load.said.find(c.said), std::string::npos) << load.said;
    EXPECT_LE(load.grownKilobytes, 64 * kMegabyte);
  }
}

}  // namespace
}  // namespace zelvane
