// The rows handed to the encoder, prepared in bands ahead of it or in turn:
// each is the picture's row flattened and filtered, the picture itself never
// changes, and an encoder that stops early leaves nothing running.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/picture.h"
#include "save/encoder_rows.h"

namespace zelvane {
namespace {

// Rows of many bands, every byte different from its neighbours, alpha varied.
Picture patternPicture(int width, int height, PixelFormat format) {
  Picture picture = Picture::make(width, height, format).value();
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = picture.writableRow(y);
    for (std::size_t i = 0; i < picture.stride(); ++i) p[i] = static_cast<std::uint8_t>(i * 7 + y * 13);
  }
  return picture;
}

// A filter that shows it ran and where: each byte moves by its row's first byte.
void shiftRow(std::uint8_t* row, int width) {
  const std::uint8_t by = static_cast<std::uint8_t>(row[0] | 1);
  for (int i = 1; i < width * 3; ++i) row[i] = static_cast<std::uint8_t>(row[i] + by);
}

std::vector<std::uint8_t> expectedRow(const Picture& picture, int y, bool filtered) {
  std::vector<std::uint8_t> row(std::size_t{3} * picture.width());
  if (picture.hasAlpha()) flattenRowOverWhite(picture.row(y), row.data(), picture.width());
  else std::memcpy(row.data(), picture.row(y), row.size());
  if (filtered) shiftRow(row.data(), picture.width());
  return row;
}

struct RowsCase {
  const char* name;
  PixelFormat format;
  bool filtered;
  bool ahead;  // a core to spare: bands prepared on a thread of their own
};

class EncoderRowsTest : public ::testing::TestWithParam<RowsCase> {};

TEST_P(EncoderRowsTest, EveryRowIsThePictureRowFlattenedAndFiltered) {
  const RowsCase& c = GetParam();
  // 3000-byte rows: bands of 87 rows, the last one short.
  const Picture picture = patternPicture(1000, 1001, c.format);
  Picture before = picture;
  before.ownPixels();
  const RowFilter filter = c.filtered ? RowFilter(shiftRow) : RowFilter();
  {
    SpareCores cores(2);
    EncoderRows rows(picture, filter, c.ahead ? &cores : nullptr);
    for (int y = 0; y < picture.height(); ++y) {
      const std::vector<std::uint8_t> expected = expectedRow(picture, y, c.filtered);
      ASSERT_EQ(0, std::memcmp(rows.row(y), expected.data(), expected.size())) << "row " << y;
    }
  }
  for (int y = 0; y < picture.height(); ++y)
    ASSERT_EQ(0, std::memcmp(picture.row(y), before.row(y), picture.stride())) << "picture row " << y;
}

TEST_P(EncoderRowsTest, AnEncoderThatStopsEarlyLeavesNothingRunning) {
  const RowsCase& c = GetParam();
  const Picture picture = patternPicture(500, 3000, c.format);
  const RowFilter filter = c.filtered ? RowFilter(shiftRow) : RowFilter();
  for (int stopAt : {0, 1, 2000}) {
    SCOPED_TRACE(stopAt);
    SpareCores cores(2);
    EncoderRows rows(picture, filter, c.ahead ? &cores : nullptr);
    for (int y = 0; y <= stopAt; ++y) {
      const std::vector<std::uint8_t> expected = expectedRow(picture, y, c.filtered);
      ASSERT_EQ(0, std::memcmp(rows.row(y), expected.data(), expected.size())) << "row " << y;
    }
    // Leaving the scope must stop and join the preparing thread: one left
    // writing into the freed bands is an AddressSanitizer report, one left
    // waiting a hang.
  }
}

INSTANTIATE_TEST_SUITE_P(Preparations, EncoderRowsTest,
                         ::testing::Values(RowsCase{"RgbFilteredAhead", PixelFormat::Rgb, true, true},
                                           RowsCase{"RgbFilteredInTurn", PixelFormat::Rgb, true, false},
                                           RowsCase{"RgbaAhead", PixelFormat::Rgba, false, true},
                                           RowsCase{"RgbaFilteredAhead", PixelFormat::Rgba, true, true},
                                           RowsCase{"RgbaFilteredInTurn", PixelFormat::Rgba, true, false},
                                           RowsCase{"RgbUnfiltered", PixelFormat::Rgb, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EncoderRows, AnUnchangedRgbRowIsThePicturesOwn) {
  const Picture picture = patternPicture(10, 10, PixelFormat::Rgb);
  SpareCores cores(2);
  EncoderRows rows(picture, RowFilter(), &cores);
  for (int y = 0; y < 10; ++y) EXPECT_EQ(rows.row(y), picture.row(y));
}

}  // namespace
}  // namespace zelvane
