// Walks every 24-bit color once and checks what must hold for each of them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "color/color_classes.h"
#include "color/filter_pass.h"
#include "color/filter_tables.h"
#include "core/picture.h"

namespace zelvane {
namespace {

// The classes as the hues computeHue produces fall out of the ordered table.
ColorClass expectedClass(int hue) {
  // The tests run in ascending order, so each bound is the top of its class. For example, 11 fails
  // the Red test and falls to Orange. Hues from 345 up, including 360, wrap back to Red.
  if (hue <= 10 || hue >= 345) return ColorClass::Red;
  if (hue <= 29) return ColorClass::Orange;
  if (hue <= 70) return ColorClass::Yellow;
  if (hue <= 159) return ColorClass::Green;
  if (hue <= 191) return ColorClass::Cyan;
  if (hue <= 250) return ColorClass::Blue;
  return ColorClass::Violet;
}

// One pass over all 16,777,216 colors checks that every hue lies in 0..359, that every gray lies
// in 0..255, and that each of the 360 hues is produced by at least one color.
TEST(AllColors, HueGrayAndClassHoldForEveryColor) {
  std::array<bool, 360> hueSeen{};
  int badHues = 0, badGrays = 0;
  for (PackedColor color = 0; color < (1u << 24); ++color) {
    const int hue = computeHue(color);
    if (hue < 0 || hue > 359) {
      // Mismatches are counted, but only the first four are reported, so a systematic error does
      // not flood the log. The totals below still fail the test.
      if (++badHues < 5) ADD_FAILURE() << "color " << color << " has hue " << hue;
      // Skipping the rest of the loop body keeps an out-of-range hue from indexing past the end of
      // hueSeen.
      continue;
    }
    hueSeen[hue] = true;
    const int gray = grayLevel(redOf(color), greenOf(color), blueOf(color));
    if (gray < 0 || gray > 255) {
      if (++badGrays < 5) ADD_FAILURE() << "color " << color << " has gray " << gray;
    }
  }
  EXPECT_EQ(badHues, 0);
  EXPECT_EQ(badGrays, 0);
  // A hue that no color produces fails here even when every computed value is in range.
  for (int h = 0; h < 360; ++h) EXPECT_TRUE(hueSeen[h]) << "no color has hue " << h;
}

// Equal channels have no hue, so the code must report 0. The gray weights must give back exactly v
// for every level, rounding included.
TEST(AllColors, GraysKeepTheirValueAndHaveHueZero) {
  for (int v = 0; v <= 255; ++v) {
    EXPECT_EQ(grayLevel(v, v, v), v);
    EXPECT_EQ(computeHue(makeColor(v, v, v)), 0);
  }
}

TEST(AllColors, EveryHueOfTheCircleHasExactlyTheClassOfItsRange) {
  // 360 is accepted and classed like 0. Just outside the circle, -1 and 361 give no class.
  for (int hue = 0; hue <= 360; ++hue) {
    const std::optional<ColorClass> colorClass = classifyHue(hue);
    ASSERT_TRUE(colorClass.has_value()) << "hue " << hue;
    EXPECT_EQ(*colorClass, expectedClass(hue)) << "hue " << hue;
  }
  EXPECT_FALSE(classifyHue(-1).has_value());
  EXPECT_FALSE(classifyHue(361).has_value());
}

// hueOfDifferences sees only r-g and g-b, since b-r follows from those two. These two differences
// must therefore reproduce computeHue for every color. tabledGray must likewise match grayLevel
// everywhere.
TEST(AllColors, DifferencesAndTablesGiveExactlyTheHueAndGrayOfEveryColor) {
  int badHues = 0, badGrays = 0;
  for (PackedColor color = 0; color < (1u << 24); ++color) {
    const int r = redOf(color), g = greenOf(color), b = blueOf(color);
    const int fromDifferences = hueOfDifferences(r - g, g - b);
    if (fromDifferences != computeHue(color) && ++badHues < 5) {
      ADD_FAILURE() << "color " << color << ": hue from differences " << fromDifferences << ", computed "
                    << computeHue(color);
    }
    if (tabledGray(r, g, b) != grayLevel(r, g, b) && ++badGrays < 5) {
      ADD_FAILURE() << "color " << color << ": table gray " << tabledGray(r, g, b) << ", computed "
                    << grayLevel(r, g, b);
    }
  }
  EXPECT_EQ(badHues, 0);
  EXPECT_EQ(badGrays, 0);
}

// Every color once, pixel i with color i, in the 24-bit or the 32-bit form;
// the alpha of the 32-bit form varies from pixel to pixel.
std::uint8_t alphaOf(PackedColor color) { return static_cast<std::uint8_t>(color * 37u); }

// Byte order is red, green, blue, then alpha in the 4-byte form. Pixel i holds color i, so the
// buffer contains each color exactly once.
std::vector<std::uint8_t> everyColorPixels(int bytesPerPixel) {
  // The buffer size is computed in size_t: 16,777,216 pixels times 3 or 4 bytes gives 50,331,648
  // or 67,108,864 bytes.
  std::vector<std::uint8_t> bytes((std::size_t{1} << 24) * static_cast<std::size_t>(bytesPerPixel));
  std::uint8_t* p = bytes.data();
  for (PackedColor color = 0; color < (1u << 24); ++color, p += bytesPerPixel) {
    p[0] = static_cast<std::uint8_t>(redOf(color));
    p[1] = static_cast<std::uint8_t>(greenOf(color));
    p[2] = static_cast<std::uint8_t>(blueOf(color));
    // Only the 4-byte form gets alpha. alphaOf varies from one pixel to the next, so the test can
    // see whether the pass leaves alpha untouched.
    if (bytesPerPixel == 4) p[3] = alphaOf(color);
  }
  return bytes;
}

FilterSettings settingsOf(const std::array<bool, kColorClassCount>& keep, bool correction, HueBand band) {
  FilterSettings settings;
  settings.keep = keep;
  settings.correction = correction;
  settings.band = band;
  return settings;
}

// The pass over a 4096 x 4096 picture of every color, in both forms, gives
// each color exactly filteredColor's result. Alternate classes kept put a kept
// and a dropped class on the two sides of every class boundary; the bands lie
// inside kept classes so that both band edges show, and cross 0 and 360
// without wrapping.
TEST(AllColors, FilterPassGivesEveryColorItsExactResult) {
  constexpr std::array<bool, kColorClassCount> kNone{};
  constexpr std::array<bool, kColorClassCount> kAll{true, true, true, true, true, true, true};
  constexpr std::array<bool, kColorClassCount> kRedYellowCyanViolet{true, false, true, false, true, false, true};
  constexpr std::array<bool, kColorClassCount> kOrangeGreenBlue{false, true, false, true, false, true, false};
  struct Case {
    const char* name;
    FilterSettings settings;
  };
  const Case cases[] = {
      {"nothing kept", settingsOf(kNone, false, {})},
      {"alternate classes, band inside Yellow", settingsOf(kRedYellowCyanViolet, true, {30, 50})},
      {"other alternate classes, band inside Blue", settingsOf(kOrangeGreenBlue, true, {203, 243})},
      {"all kept, band across 0", settingsOf(kAll, true, {-20, 20})},
      {"all kept, band across 360", settingsOf(kAll, true, {330, 370})},
  };
  const std::vector<std::uint8_t> pixels24 = everyColorPixels(3);
  const std::vector<std::uint8_t> pixels32 = everyColorPixels(4);
  // 4096 x 4096 = 16,777,216 pixels, one per color, so each prepared buffer fills its picture
  // exactly.
  Result<Picture> image24 = Picture::make(4096, 4096, PixelFormat::Rgb);
  Result<Picture> image32 = Picture::make(4096, 4096, PixelFormat::Rgba);
  ASSERT_TRUE(image24 && image32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole buffer is copied starting at row 0, which relies on the rows lying back to back.
    // Both pictures are refilled for each case because applyFilter changes them in place.
    std::memcpy(image24->writableRow(0), pixels24.data(), pixels24.size());
    std::memcpy(image32->writableRow(0), pixels32.data(), pixels32.size());
    applyFilter(*image24, c.settings);
    applyFilter(*image32, c.settings);
    const std::uint8_t* p24 = image24->row(0);
    const std::uint8_t* p32 = image32->row(0);
    int bad = 0;
    // p24 and p32 step 3 and 4 bytes so they stay on the pixel of `color`. The loop stops after
    // five mismatches in a case.
    for (PackedColor color = 0; color < (1u << 24) && bad < 5; ++color, p24 += 3, p32 += 4) {
      const PackedColor expected = filteredColor(color, c.settings);
      const PackedColor got24 = makeColor(p24[0], p24[1], p24[2]);
      const PackedColor got32 = makeColor(p32[0], p32[1], p32[2]);
      // The color channels must match filteredColor in both forms, and the 32-bit alpha must come
      // through the pass unchanged.
      if (got24 != expected || got32 != expected || p32[3] != alphaOf(color)) {
        ++bad;
        ADD_FAILURE() << "color " << color << ": expected " << expected << ", 24-bit pass gives " << got24
                      << ", 32-bit pass gives " << got32 << " with alpha " << int{p32[3]} << " instead of "
                      << int{alphaOf(color)};
      }
    }
  }
}

}  // namespace
}  // namespace zelvane
