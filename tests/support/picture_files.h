#pragma once
// Test pictures as files: written as BMP, read back through our own loader
// and compared with what was meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/picture_file.h"
#include "support/bmp_writer.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"

namespace zelvane {

// The pixels as packed R,G,B rows, top row first: the input bmpFileOf and
// makeJpeg take.
inline std::vector<std::uint8_t> rgbBytesOf(const Pixels& pixels) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(pixels.colors.size() * 3);
  for (const PackedColor c : pixels.colors) {
    rgb.push_back(static_cast<std::uint8_t>(redOf(c)));
    rgb.push_back(static_cast<std::uint8_t>(greenOf(c)));
    rgb.push_back(static_cast<std::uint8_t>(blueOf(c)));
  }
  return rgb;
}

// Writes the pixels as a 24-bit BMP file.
inline void writeBmpFile(const std::string& path, const Pixels& pixels) {
  writeFile(path, bmpFileOf(rgbBytesOf(pixels).data(), pixels.width, pixels.height));
}

// The file, opened by loadPictureFile, against the expected pixels. The
// blocks of blockPixels are aligned to JPEG's 16 x 16 blocks, so away from
// their edges quality 80 keeps every channel within a few levels; at the
// edges the halved color resolution blurs neighbouring blocks into each other.
inline void expectDecodesClose(const std::string& path, const Pixels& expected) {
  const Result<Picture> loaded = loadPictureFile(path);
  ASSERT_TRUE(loaded.ok()) << path << ": " << loaded.failure().reason;
  const Pixels decoded = pixelsOf(loaded.value());
  ASSERT_EQ(decoded.width, expected.width) << path;
  ASSERT_EQ(decoded.height, expected.height) << path;
  int worst = 0;
  long long total = 0, count = 0;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      if (x % 16 < 2 || x % 16 > 13 || y % 16 < 2 || y % 16 > 13) continue;
      const PackedColor a = decoded.at(x, y);
      const PackedColor b = expected.at(x, y);
      const int diff =
          std::max({std::abs(redOf(a) - redOf(b)), std::abs(greenOf(a) - greenOf(b)), std::abs(blueOf(a) - blueOf(b))});
      worst = std::max(worst, diff);
      total += diff;
      ++count;
    }
  }
  ASSERT_GT(count, 0) << path << ": too small to compare away from the block edges";
  EXPECT_LE(worst, 8) << path;
  EXPECT_LE(static_cast<double>(total) / count, 2.0) << path;
}

}  // namespace zelvane
