/*
 * Checks applyFilter on 24-bit RGB and 32-bit RGBA pictures: keeping every class with correction
 * off changes no byte, keeping none turns each pixel into three bytes of its own grayLevel, and
 * alpha stays as it was. Helpers build pictures from seeded pseudo-random bytes or from a column
 * of chosen colors, and each test compares raw bytes from before and after a pass. Other cases fix
 * that the hue band excludes both its ends and does not wrap, that a second pass changes nothing,
 * and that filtering a copy leaves its source.
 */
#include "color/filter_pass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/picture.h"

namespace zelvane {
namespace {

// Every class kept; correction and band stay as a default FilterSettings has them, and a default
// one keeps no class, which the graying tests rely on.
FilterSettings keepAll() {
  FilterSettings s;
  s.keep.fill(true);
  return s;
}

// Tests pass only 24 or 32; any depth but 32 gives three bytes a pixel.
PixelFormat formatOf(int depth) { return depth == 32 ? PixelFormat::Rgba : PixelFormat::Rgb; }

// A picture whose pixels run through many hues, saturations and values, with
// an alpha byte that differs from pixel to pixel in the 32-bit form.
Picture makeVariedPicture(int width, int height, int depth) {
  Picture picture = Picture::make(width, height, formatOf(depth)).value();
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = picture.writableRow(y);
    for (std::size_t i = 0; i < picture.stride(); ++i) {
      // A linear congruential step; the top byte is kept because the low bits of such a step
      // repeat with short periods.
      seed = seed * 1664525u + 1013904223u;
      *p++ = static_cast<std::uint8_t>(seed >> 24);
    }
  }
  return picture;
}

std::vector<std::uint8_t> bytesOf(const Picture& picture) {
  // byteCount bytes from the start of row 0: the whole raster, alpha included, in one vector.
  return {picture.row(0), picture.row(0) + picture.byteCount()};
}

// A one-pixel-wide column of these colors.
Picture columnOf(std::initializer_list<PackedColor> colors, int depth = 24) {
  Picture picture = Picture::make(1, static_cast<int>(colors.size()), formatOf(depth)).value();
  int y = 0;
  for (PackedColor color : colors) {
    std::uint8_t* p = picture.writableRow(y++);
    p[0] = static_cast<std::uint8_t>(redOf(color));
    p[1] = static_cast<std::uint8_t>(greenOf(color));
    p[2] = static_cast<std::uint8_t>(blueOf(color));
    if (depth == 32) p[3] = 255;
  }
  return picture;
}

PackedColor pixelAt(const Picture& picture, int x, int y) {
  // The first three bytes of the pixel as one color; alpha is not read.
  const std::uint8_t* p = picture.row(y) + static_cast<std::size_t>(x) * picture.bytesPerPixel();
  return makeColor(p[0], p[1], p[2]);
}

class FilterPass : public testing::TestWithParam<int> {
 protected:
  int depth() const { return GetParam(); }
};

TEST_P(FilterPass, KeepingEveryClassWithoutCorrectionChangesNoByte) {
  Picture picture = makeVariedPicture(37, 23, depth());
  const auto before = bytesOf(picture);
  FilterSettings settings = keepAll();
  settings.band = {-20, 20};  // ignored while correction is off
  applyFilter(picture, settings);
  EXPECT_EQ(bytesOf(picture), before);
}

// A default FilterSettings keeps no class, so every pixel, whatever its hue, must become three
// equal bytes of its grayLevel.
TEST_P(FilterPass, KeepingNoClassGraysEveryPixelToItsOwnGrayAndKeepsAlpha) {
  Picture picture = makeVariedPicture(37, 23, depth());
  const auto before = bytesOf(picture);
  applyFilter(picture, FilterSettings{});
  const auto after = bytesOf(picture);
  const int bpp = picture.bytesPerPixel();
  for (std::size_t i = 0; i < before.size(); i += bpp) {
    const int gray = grayLevel(before[i], before[i + 1], before[i + 2]);
    ASSERT_EQ(after[i], gray) << "pixel " << i / bpp;
    ASSERT_EQ(after[i + 1], gray);
    ASSERT_EQ(after[i + 2], gray);
    if (bpp == 4) {
      ASSERT_EQ(after[i + 3], before[i + 3]) << "alpha of pixel " << i / bpp;
    }
  }
}

// Green and Red are dropped and kept hues in (200, 260) corrected; the same settings again must
// change no byte, and a later pass keeping everything must bring no removed color back.
TEST_P(FilterPass, ASecondPassChangesNothingAndNoPassBringsColorBack) {
  Picture picture = makeVariedPicture(41, 19, depth());
  FilterSettings settings = keepAll();
  settings.keep[static_cast<int>(ColorClass::Green)] = false;
  settings.keep[static_cast<int>(ColorClass::Red)] = false;
  settings.correction = true;
  settings.band = {200, 260};
  applyFilter(picture, settings);
  const auto once = bytesOf(picture);
  applyFilter(picture, settings);
  EXPECT_EQ(bytesOf(picture), once);
  applyFilter(picture, keepAll());
  EXPECT_EQ(bytesOf(picture), once);
}

TEST_P(FilterPass, GrayedPixelsKeepTheirAlpha) {
  Picture picture = Picture::make(3, 1, formatOf(depth())).value();
  const int bpp = picture.bytesPerPixel();
  // Pure red with alpha 0, pure green with 128, pure blue with 255; in the 24-bit form memcpy
  // takes only the first three bytes of each.
  const std::uint8_t pixels[3][4] = {{255, 0, 0, 0}, {0, 255, 0, 128}, {0, 0, 255, 255}};
  for (int x = 0; x < 3; ++x) std::memcpy(picture.writableRow(0) + x * bpp, pixels[x], bpp);
  applyFilter(picture, FilterSettings{});
  // With weights 2126, 7152 and 722 in ten-thousandths: 255 × 0.2126 = 54.2 gives 54, 255 × 0.7152
  // = 182.4 gives 182, 255 × 0.0722 = 18.4 gives 18.
  const std::uint8_t expected[3][4] = {{54, 54, 54, 0}, {182, 182, 182, 128}, {18, 18, 18, 255}};
  for (int x = 0; x < 3; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(0, std::memcmp(picture.row(0) + x * bpp, expected[x], bpp));
  }
}

// Rows are handled in groups of pixels with the rest one by one; every width
// from 1 to 9 puts pixels in each place of a group and in the rest.
TEST_P(FilterPass, EveryWidthGivesEachPixelTheResultOfItsColor) {
  // Yellow, Blue and Violet kept and hues in (230, 270) corrected, so grayed, kept and corrected
  // pixels all occur; filteredColor gives what each pixel must become from its own bytes.
  FilterSettings settings;
  settings.keep[static_cast<int>(ColorClass::Yellow)] = true;
  settings.keep[static_cast<int>(ColorClass::Blue)] = true;
  settings.keep[static_cast<int>(ColorClass::Violet)] = true;
  settings.correction = true;
  settings.band = {230, 270};
  for (int width = 1; width <= 9; ++width) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    Picture picture = makeVariedPicture(width, 7, depth());
    const auto before = bytesOf(picture);
    applyFilter(picture, settings);
    const auto after = bytesOf(picture);
    const int bpp = picture.bytesPerPixel();
    for (std::size_t i = 0; i < before.size(); i += bpp) {
      const PackedColor expected = filteredColor(makeColor(before[i], before[i + 1], before[i + 2]), settings);
      ASSERT_EQ(makeColor(after[i], after[i + 1], after[i + 2]), expected) << "pixel " << i / bpp;
      if (bpp == 4) {
        ASSERT_EQ(after[i + 3], before[i + 3]) << "alpha of pixel " << i / bpp;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothForms, FilterPass, testing::Values(24, 32),
                         [](const testing::TestParamInfo<int>& info) { return "Depth" + std::to_string(info.param); });

TEST(FilterPassBand, TheBandIsStrictOnBothSides) {
  // (40, 7, 0): hue 11, Orange, gray 14.
  const PackedColor orange = makeColor(40, 7, 0);
  // 0.2126 × 40 + 0.7152 × 7 = 8.50 + 5.01 = 13.51, which rounds to 14.
  const PackedColor gray = makeColor(14, 14, 14);
  struct Case {
    bool keepOrange;
    bool correction;
    HueBand band;
    PackedColor result;
  };
  // Orange grays when dropped, or when kept with correction on and 11 lies strictly inside the
  // band: (-9, 31) and (10, 12) gray it, (11, 51) and (-29, 11) have 11 as an end and keep it, (0,
  // 0) holds nothing, and correction off ignores the band.
  const Case cases[] = {
      {false, false, {0, 0}, gray},   {true, false, {-9, 31}, orange}, {true, true, {-9, 31}, gray},
      {true, true, {11, 51}, orange}, {true, true, {-29, 11}, orange}, {true, true, {10, 12}, gray},
      {true, true, {0, 0}, orange},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keep " << c.keepOrange << " correction " << c.correction << " band ("
                                    << c.band.low << ", " << c.band.high << ")");
    Picture picture = columnOf({orange});
    FilterSettings settings = keepAll();
    settings.keep[static_cast<int>(ColorClass::Orange)] = c.keepOrange;
    settings.correction = c.correction;
    settings.band = c.band;
    applyFilter(picture, settings);
    EXPECT_EQ(pixelAt(picture, 0, 0), c.result);
  }
}

TEST(FilterPassBand, TheBandDoesNotWrapAroundZero) {
  // One pixel per hue 0..359 would need a color per hue; a column of colors
  // with known hues near both ends of the circle is enough.
  struct Probe {
    PackedColor color;
    int hue;
  };
  const Probe probes[] = {
      {makeColor(120, 0, 1), 359}, {makeColor(120, 0, 31), 344}, {makeColor(255, 0, 0), 0}, {makeColor(120, 19, 0), 10},
      {makeColor(120, 17, 0), 9},  {makeColor(40, 7, 0), 11},    {makeColor(120, 1, 0), 1},
  };
  struct Case {
    HueBand band;
    int firstInside;
    int lastInside;
  };
  // Strict ends make the inside low + 1 to high - 1, capped at 359: (-20, 20) covers 0 to 19 but
  // not 344 or 359 as -16 and -1, and (330, 370) covers 331 to 359 but not 0 to 11 as 360 to 371.
  const Case cases[] = {{{-20, 20}, 0, 19}, {{330, 370}, 331, 359}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "band (" << c.band.low << ", " << c.band.high << ")");
    Picture picture = Picture::make(1, static_cast<int>(std::size(probes)), PixelFormat::Rgb).value();
    for (std::size_t i = 0; i < std::size(probes); ++i) {
      std::uint8_t* p = picture.writableRow(static_cast<int>(i));
      p[0] = static_cast<std::uint8_t>(redOf(probes[i].color));
      p[1] = static_cast<std::uint8_t>(greenOf(probes[i].color));
      p[2] = static_cast<std::uint8_t>(blueOf(probes[i].color));
    }
    FilterSettings settings = keepAll();
    settings.correction = true;
    settings.band = c.band;
    applyFilter(picture, settings);
    for (std::size_t i = 0; i < std::size(probes); ++i) {
      // The probe's hue is checked first, so a wrong stated hue fails here rather than being
      // blamed on the filter.
      ASSERT_EQ(computeHue(probes[i].color), probes[i].hue);
      const bool inside = c.firstInside <= probes[i].hue && probes[i].hue <= c.lastInside;
      const PackedColor color = probes[i].color;
      const int g = grayLevel(redOf(color), greenOf(color), blueOf(color));
      EXPECT_EQ(pixelAt(picture, 0, static_cast<int>(i)), inside ? makeColor(g, g, g) : color)
          << "hue " << probes[i].hue;
    }
  }
}

TEST(FilterPassSizes, AOnePixelPictureIsFiltered) {
  // Pure blue, one pixel in the 32-bit form: 255 × 0.0722 = 18.4 gives 18.
  Picture picture = columnOf({makeColor(0, 0, 255)}, 32);
  applyFilter(picture, FilterSettings{});
  EXPECT_EQ(pixelAt(picture, 0, 0), makeColor(18, 18, 18));
}

// The pass writes through the picture it is given: a copy that shared its
// pixels keeps the colors it had.
TEST_P(FilterPass, FilteringACopyLeavesThePictureItCameFrom) {
  const Picture original = makeVariedPicture(13, 5, depth());
  const auto before = bytesOf(original);
  Picture copy = original;
  applyFilter(copy, FilterSettings{});
  EXPECT_EQ(bytesOf(original), before);
  // A default FilterSettings grays the varied pixels, so copy must differ, showing the pass did
  // write.
  EXPECT_NE(bytesOf(copy), before);
  EXPECT_FALSE(copy.sharesPixelsWith(original));
}

}  // namespace
}  // namespace zelvane
