// Our own decoders look at the run's stop (the budget's) as they go: a
// stopped decode gives up with FailureKind::Stopped, whatever the layout,
// and one that is not stopped reads the picture as always.
#include <gtest/gtest.h>

#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "codec/bmp_reader.h"
#include "codec/jpeg_decoder.h"
#include "support/bmp_writer.h"
#include "support/exif_builder.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"

namespace zelvane {
namespace {

// Builds a 160 x 144 JPEG of block pixels; any orientation but 1 adds an APP1 segment carrying it
// as EXIF, so orientation 1 gives the plain layout with no EXIF.
Bytes jpegOf(bool progressive, int orientation) {
  JpegRecipe recipe;
  recipe.width = 160;
  recipe.height = 144;
  recipe.progressive = progressive;
  if (orientation != 1) {
    ExifRecipe exif;
    exif.orientation = orientation;
    recipe.markers.push_back({JPEG_APP0 + 1, buildExif(exif)});
  }
  return makeJpeg(recipe, rgbBytesOf(blockPixels(recipe.width, recipe.height)));
}

// An 8-bit run-length BMP of `rows` rows, each one run of color 1.
Bytes runLengthBmp(int width, int rows) {
  BmpLayout layout;
  layout.width = width;
  layout.height = rows;
  layout.bits = 8;
  layout.compression = 1;  // BI_RLE8
  layout.colorsUsed = 2;
  layout.colorTable = {0, 0, 0, 0, 0, 0, 255, 0};
  // Each row is one run of `width` pixels of color 1, then the 0, 0 end-of-line escape; the count
  // is cast to a byte, so a run covers at most 255 pixels, and 200 fits.
  for (int y = 0; y < rows; ++y) layout.pixels.insert(layout.pixels.end(), {std::uint8_t(width), 1, 0, 0});
  // The 0, 1 escape ends the bitmap after the last row.
  layout.pixels.insert(layout.pixels.end(), {0, 1});
  return buildBmp(layout);
}

// Pairs a file with the reader that reads it, so one loop runs every layout through both decoders.
struct DecoderCase {
  const char* what;
  Bytes file;
  std::function<Result<Picture>(const Bytes&, const DecodeBudget&)> decode;
};

// These wrappers give both readers the one signature the case's std::function holds.
Result<Picture> viaBmp(const Bytes& file, const DecodeBudget& budget) { return readBmp(file, budget); }
Result<Picture> viaJpeg(const Bytes& file, const DecodeBudget& budget) { return decodeJpeg(file, budget); }

TEST(DecodeStop, OurDecodersGiveUpWhenTheRunIsStopped) {
  const Pixels pixels = blockPixels(200, 150);
  const DecoderCase cases[] = {
      {"BMP, 24 bits", bmpFileOf(rgbBytesOf(pixels).data(), pixels.width, pixels.height), viaBmp},
      {"BMP, run-length", runLengthBmp(200, 200), viaBmp},
      {"JPEG, baseline", jpegOf(false, 1), viaJpeg},
      {"JPEG, progressive (all scans read at the start)", jpegOf(true, 1), viaJpeg},
      {"JPEG, sideways (turned a band at a time)", jpegOf(false, 6), viaJpeg},
  };
  for (const DecoderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The first decode, with a stop never requested, proves the file reads, so the later failure
    // comes from the stop and not from the file.
    std::stop_source running;
    DecodeBudget budget;
    const std::stop_token goingOn = running.get_token();
    // The budget keeps only a pointer, so the token must stay alive for the whole decode.
    budget.stop = &goingOn;
    const Result<Picture> read = c.decode(c.file, budget);
    ASSERT_TRUE(read) << read.failure().reason;
    EXPECT_GT(read->width(), 0);

    std::stop_source stopped;
    stopped.request_stop();
    const std::stop_token askedToStop = stopped.get_token();
    // The same budget is reused with only its stop swapped, so every other limit is unchanged
    // between the two decodes.
    budget.stop = &askedToStop;
    const Result<Picture> given = c.decode(c.file, budget);
    ASSERT_FALSE(given);
    EXPECT_EQ(given.failure().kind, FailureKind::Stopped) << given.failure().reason;
  }
}

}  // namespace
}  // namespace zelvane
