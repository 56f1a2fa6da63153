// Resampling by exact area averaging: every new pixel against an average
// worked out in doubles, shrinking and enlarging, 24- and 32-bit; the size
// asked for; the same size; sizes that cannot be held.
#include "core/resample.h"
#include "core/row_resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace zelvane {
namespace {

Picture makePicture(int width, int height, PixelFormat format) {
  Result<Picture> made = Picture::make(width, height, format);
  EXPECT_TRUE(made.ok());
  return std::move(made).value();
}

// A picture of pseudo-random bytes.
Picture noisePicture(int width, int height, PixelFormat format) {
  Picture picture = makePicture(width, height, format);
  std::uint32_t seed = 7;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = picture.writableRow(y);
    for (std::size_t i = 0; i < picture.stride(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      p[i] = static_cast<std::uint8_t>(seed >> 24);
    }
  }
  return picture;
}

std::vector<std::uint8_t> bytesOf(const Picture& picture) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < picture.height(); ++y)
    bytes.insert(bytes.end(), picture.row(y), picture.row(y) + picture.stride());
  return bytes;
}

// The length of [a0, a1) inside [b0, b1).
double overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

// The exact area average of target pixel (tx, ty), channel c, in doubles.
double referenceAverage(const Picture& source, int width, int height, int tx, int ty, int c) {
  const double sx = static_cast<double>(source.width()) / width;
  const double sy = static_cast<double>(source.height()) / height;
  double sum = 0;
  for (int y = 0; y < source.height(); ++y) {
    const double wy = overlap(y, y + 1, ty * sy, (ty + 1) * sy);
    if (wy == 0) continue;
    for (int x = 0; x < source.width(); ++x) {
      const double wx = overlap(x, x + 1, tx * sx, (tx + 1) * sx);
      sum += wx * wy * source.row(y)[source.bytesPerPixel() * x + c];
    }
  }
  return sum / (sx * sy);
}

TEST(Resample, EveryPixelIsTheRoundedAverageOfTheAreaItCovers) {
  const struct {
    int fromW, fromH, toW, toH;
    PixelFormat format;
  } cases[] = {
      {7, 5, 3, 2, PixelFormat::Rgb},     // fractional cover on both axes
      {10, 10, 10, 3, PixelFormat::Rgb},  // width kept, height shrunk
      {13, 1, 4, 1, PixelFormat::Rgb},    // a single row
      {9, 9, 1, 1, PixelFormat::Rgb},     // everything into one pixel
      {64, 36, 6, 3, PixelFormat::Rgb},   // the photo's shape, large factor
      {5, 8, 4, 7, PixelFormat::Rgb},     // just below the source size
      {3, 2, 7, 5, PixelFormat::Rgb},     // enlarged on both axes
      {2, 2, 5, 3, PixelFormat::Rgb},     // enlarged by fractions
      {1, 1, 4, 3, PixelFormat::Rgb},     // one pixel spread over all
      {8, 3, 5, 7, PixelFormat::Rgb},     // shrunk across, enlarged down
      {7, 5, 3, 2, PixelFormat::Rgba},    // alpha averaged like the colors
      {3, 2, 7, 5, PixelFormat::Rgba},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fromW) + "x" + std::to_string(c.fromH) + " to " + std::to_string(c.toW) + "x" +
                 std::to_string(c.toH) + (c.format == PixelFormat::Rgba ? " 32-bit" : " 24-bit"));
    const Picture source = noisePicture(c.fromW, c.fromH, c.format);
    const Result<Picture> resized = resample(source, {c.toW, c.toH});
    ASSERT_TRUE(resized.ok()) << resized.failure().reason;
    ASSERT_EQ(resized->size(), (PictureSize{c.toW, c.toH}));
    ASSERT_EQ(resized->format(), c.format);
    const int channels = source.bytesPerPixel();
    for (int y = 0; y < c.toH; ++y)
      for (int x = 0; x < c.toW; ++x)
        for (int ch = 0; ch < channels; ++ch) {
          const double want = referenceAverage(source, c.toW, c.toH, x, y, ch);
          EXPECT_LE(std::abs(resized->row(y)[channels * x + ch] - want), 0.5 + 1e-9)
              << "pixel " << x << "," << y << " channel " << ch << " wants " << want;
        }
  }
}

TEST(Resample, FlatBlocksKeepTheirColors) {
  for (PixelFormat format : {PixelFormat::Rgb, PixelFormat::Rgba}) {
    SCOPED_TRACE(format == PixelFormat::Rgba ? "32-bit" : "24-bit");
    // 12 x 12 of 3 x 3 flat 4 x 4 blocks: block (bx, by) has red bx * 100,
    // green by * 100.
    Picture blocks = makePicture(12, 12, format);
    for (int y = 0; y < 12; ++y) {
      std::uint8_t* p = blocks.writableRow(y);
      for (int x = 0; x < 12; ++x, p += blocks.bytesPerPixel()) {
        p[0] = static_cast<std::uint8_t>(x / 4 * 100);
        p[1] = static_cast<std::uint8_t>(y / 4 * 100);
        p[2] = 50;
        if (blocks.hasAlpha()) p[3] = 255;
      }
    }
    const Result<Picture> small = resample(blocks, {3, 3});
    ASSERT_TRUE(small.ok()) << small.failure().reason;
    ASSERT_EQ(small->size(), (PictureSize{3, 3}));
    ASSERT_EQ(small->format(), format);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        const std::uint8_t* p = small->row(y) + x * small->bytesPerPixel();
        EXPECT_EQ(p[0], x * 100);
        EXPECT_EQ(p[1], y * 100);
        EXPECT_EQ(p[2], 50);
        if (small->hasAlpha()) {
          EXPECT_EQ(p[3], 255);
        }
      }
  }
}

// A fine checkerboard of black and white becomes mid gray, not a copy of one
// of its pixels.
TEST(Resample, FineCheckerboardBecomesMidGray) {
  Picture board = makePicture(8, 8, PixelFormat::Rgb);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) std::memset(board.writableRow(y) + x * 3, (x + y) % 2 ? 255 : 0, 3);
  const Result<Picture> small = resample(board, {2, 2});
  ASSERT_TRUE(small.ok()) << small.failure().reason;
  for (int y = 0; y < 2; ++y)
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(small->row(y)[c], 127.5, 0.5);
}

TEST(Resample, GivesExactlyTheAskedSize) {
  const struct {
    int fromW, fromH, toW, toH;
  } cases[] = {{640, 480, 380, 285}, {7, 5, 1, 1}, {3, 2, 380, 253}, {1, 1, 5, 7}, {100, 10, 33, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fromW) + "x" + std::to_string(c.fromH) + " to " + std::to_string(c.toW) + "x" +
                 std::to_string(c.toH));
    const Result<Picture> resized = resample(noisePicture(c.fromW, c.fromH, PixelFormat::Rgb), {c.toW, c.toH});
    ASSERT_TRUE(resized.ok()) << resized.failure().reason;
    EXPECT_EQ(resized->size(), (PictureSize{c.toW, c.toH}));
  }
}

TEST(Resample, ToTheSameSizeGivesThePictureItself) {
  for (PixelFormat format : {PixelFormat::Rgb, PixelFormat::Rgba}) {
    SCOPED_TRACE(format == PixelFormat::Rgba ? "32-bit" : "24-bit");
    const Picture picture = noisePicture(6, 4, format);
    const auto before = bytesOf(picture);
    const Result<Picture> same = resample(picture, {6, 4});
    ASSERT_TRUE(same.ok()) << same.failure().reason;
    EXPECT_TRUE(same->sharesPixelsWith(picture));
    EXPECT_EQ(bytesOf(same.value()), before);
  }
}

TEST(Resample, SizeThatCannotBeHeldIsRefusedAndTheSourceKept) {
  const PictureSize sizes[] = {{kMaxPictureSide + 1, 2}, {2, kMaxPictureSide + 1}, {0, 2}, {2, 0}, {-3, 2}};
  for (const PictureSize size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    const Picture picture = noisePicture(4, 4, PixelFormat::Rgb);
    const auto before = bytesOf(picture);
    const Result<Picture> resized = resample(picture, size);
    ASSERT_FALSE(resized.ok());
    EXPECT_EQ(resized.failure().kind, FailureKind::TooLarge);
    EXPECT_EQ(bytesOf(picture), before);
  }
}

// Rows averaged as they come, a band at a time, must give resample()'s bytes
// whatever the bands: the window's preview of a held photo is made so.
TEST(RowResampler, RowsAsTheyComeGiveTheWholePicturesResample) {
  const struct {
    int fromW, fromH, toW, toH;
    PixelFormat format;
  } cases[] = {
      {1030, 203, 380, 75, PixelFormat::Rgb},  // a photo into the preview box
      {64, 36, 6, 3, PixelFormat::Rgb},        // many rows a target row
      {7, 5, 3, 2, PixelFormat::Rgb},          // fractional cover on both axes
      {5, 8, 4, 7, PixelFormat::Rgb},          // just below the source size
      {9, 9, 9, 9, PixelFormat::Rgb},          // already fitting: a copy
      {3, 2, 7, 5, PixelFormat::Rgb},          // enlarged: a row in several
      {8, 3, 5, 7, PixelFormat::Rgb},          // shrunk across, enlarged down
      {7, 5, 3, 2, PixelFormat::Rgba},
  };
  for (const auto& c : cases) {
    const Picture source = noisePicture(c.fromW, c.fromH, c.format);
    const Result<Picture> whole = resample(source, {c.toW, c.toH});
    ASSERT_TRUE(whole.ok());
    for (const int band : {1, 3, 16, c.fromH}) {
      SCOPED_TRACE(std::to_string(c.fromW) + "x" + std::to_string(c.fromH) + " to " + std::to_string(c.toW) + "x" +
                   std::to_string(c.toH) + (c.format == PixelFormat::Rgba ? " 32-bit" : " 24-bit") + ", bands of " +
                   std::to_string(band));
      Result<RowResampler> rows = RowResampler::make(source.size(), {c.toW, c.toH}, c.format);
      ASSERT_TRUE(rows.ok()) << rows.failure().reason;
      for (int y = 0; y < c.fromH; y += band) {
        // Every band but the first is still missing when a result is asked.
        if (y > 0) {
          EXPECT_FALSE(RowResampler(*rows).finish().ok());
        }
        rows->addRows(source.row(y), source.stride(), std::min(band, c.fromH - y));
      }
      const Result<Picture> streamed = rows->finish();
      ASSERT_TRUE(streamed.ok()) << streamed.failure().reason;
      EXPECT_EQ(streamed->format(), c.format);
      EXPECT_EQ(bytesOf(*streamed), bytesOf(*whole));
    }
  }
}

}  // namespace
}  // namespace zelvane
