// The marker walk that weighs a JPEG stream before any decoder sees it (for
// the JPEG strips of TIFF files) counts what libjpeg walks: under limits set
// to the walk's own figures the JPEG reader, which weighs each scan as
// libjpeg begins it, reads the file; one less and it refuses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/jpeg_decoder.h"
#include "codec/jpeg_stream_weight.h"
#include "core/working_memory.h"
#include "support/hostile_files.h"

namespace zelvane {
namespace {

Bytes photoLike(const JpegRecipe& recipe) {
  std::vector<std::uint8_t> samples(std::size_t(recipe.width) * recipe.height * recipe.components);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>((i % 251) + ((i * 2654435761u) >> 28));
  return makeJpeg(recipe, samples);
}

JpegRecipe recipe(int width, int height, bool progressive, bool arithmetic, int components = 3) {
  JpegRecipe r;
  r.width = width;
  r.height = height;
  r.quality = 80;
  r.progressive = progressive;
  r.arithmetic = arithmetic;
  r.components = components;
  if (components == 1) r.input = r.stored = JCS_GRAYSCALE;
  if (components == 4) r.input = r.stored = JCS_CMYK;
  return r;
}

// The file with a comment segment whose length (0) is too short even for
// itself after its start marker: libjpeg skips it as empty and reads on.
Bytes withEmptyComment(Bytes file) {
  const std::uint8_t comment[] = {0xFF, 0xFE, 0, 0};
  file.insert(file.begin() + 2, std::begin(comment), std::end(comment));
  return file;
}

// Limits that refuse nothing but what the test sets.
DecodeBudget unlimited() {
  DecodeBudget budget;
  budget.maxScans = 1 << 20;
  budget.scanBlocksAlwaysAllowed = budget.arithmeticCoefficientsAlwaysAllowed = kUncountable;
  return budget;
}

TEST(JpegStreamWeight, TheWalkCountsWhatLibjpegWalks) {
  JpegRecipe restarts = recipe(100, 60, false, false);
  restarts.restartInterval = 2;
  JpegRecipe sampled422 = recipe(45, 31, true, true);
  sampled422.lumaSampling[1] = 1;
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"baseline 4:2:0, 37 x 29", photoLike(recipe(37, 29, false, false))},
      {"baseline with restart markers", photoLike(restarts)},
      {"progressive 4:2:0", photoLike(recipe(77, 50, true, false))},
      {"progressive gray", photoLike(recipe(40, 24, true, false, 1))},
      {"progressive CMYK", photoLike(recipe(33, 17, true, false, 4))},
      {"arithmetic, sequential", photoLike(recipe(64, 48, false, true))},
      {"arithmetic, progressive 4:2:2", photoLike(sampled422)},
      {"arithmetic refinements repeated", arithmeticRefinementBomb(256, 128, 12)},
      {"empty scans added", jpegClaiming(300, 200, true, 40)},
      {"a comment too short for its length", withEmptyComment(photoLike(recipe(50, 40, true, true)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JpegScanWeight weight = scanWeightFor(unlimited(), c.file.size());
    std::uint64_t coefficientBlocks = 0;
    ASSERT_TRUE(weighJpegStream(c.file, weight, coefficientBlocks));
    ASSERT_GT(weight.blocks, 0u);
    const int scans = scanCount(c.file);

    struct Limit {
      const char* what;
      void (*set)(DecodeBudget&, std::uint64_t);
      std::uint64_t walked;
      const char* refusal;
    };
    const Limit limits[] = {
        {"scans", [](DecodeBudget& b, std::uint64_t n) { b.maxScans = int(n); }, std::uint64_t(scans), "more than"},
        {"blocks", [](DecodeBudget& b, std::uint64_t n) { b.scanBlocksAlwaysAllowed = n, b.scanBlocksPerFileByte = 0; },
         weight.blocks, "far more work"},
        {"arithmetic coefficients",
         [](DecodeBudget& b, std::uint64_t n) {
           b.arithmeticCoefficientsAlwaysAllowed = n, b.arithmeticCoefficientsPerFileByte = 0;
         },
         weight.arithmeticCoefficients, "far more work"},
    };
    for (const Limit& limit : limits) {
      SCOPED_TRACE(limit.what);
      if (limit.walked == 0) continue;  // a file coded with Huffman tables
      DecodeBudget atTheWalk = unlimited(), belowIt = unlimited();
      limit.set(atTheWalk, limit.walked);
      limit.set(belowIt, limit.walked - 1);
      const Result<Picture> read = decodeJpeg(c.file, atTheWalk);
      EXPECT_TRUE(read) << read.failure().reason;
      const Result<Picture> refused = decodeJpeg(c.file, belowIt);
      ASSERT_FALSE(refused);
      EXPECT_NE(refused.failure().reason.find(limit.refusal), std::string::npos) << refused.failure().reason;

      // The walk alone refuses it too.
      JpegScanWeight walked = scanWeightFor(belowIt, c.file.size());
      std::uint64_t blocks = 0;
      EXPECT_FALSE(weighJpegStream(c.file, walked, blocks));
      EXPECT_EQ(scanWeightFailure(walked).reason, refused.failure().reason);
    }
  }
}

}  // namespace
}  // namespace zelvane
