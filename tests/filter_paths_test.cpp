// The vector paths of the filter pass against the plain one, byte for byte,
// on every path this processor has.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "color/color_classes.h"
#include "color/filter_pass.h"
#include "color/filter_rows.h"
#include "color/filter_tables.h"
#include "color/filter_wedges.h"

namespace zelvane {
namespace {

FilterSettings settingsOf(std::array<bool, kColorClassCount> keep, bool correction, HueBand band) {
  FilterSettings settings;
  settings.keep = keep;
  settings.correction = correction;
  settings.band = band;
  return settings;
}

std::array<bool, kColorClassCount> keepBits(unsigned bits) {
  std::array<bool, kColorClassCount> keep{};
  for (int i = 0; i < kColorClassCount; ++i) keep[static_cast<std::size_t>(i)] = (bits >> i) & 1u;
  return keep;
}

// Settings that put a kept and a dropped class on both sides of every class
// boundary, and bands inside classes, across 0 and 360, narrow and wide.
struct NamedSettings {
  const char* name;
  FilterSettings settings;
};

std::vector<NamedSettings> representativeSettings() {
  return {
      {"nothing kept", settingsOf(keepBits(0), false, {})},
      {"alternate classes, band inside Yellow", settingsOf(keepBits(0x55), true, {30, 50})},
      {"other alternate classes, band inside Blue", settingsOf(keepBits(0x2A), true, {203, 243})},
      {"Green, Cyan and Blue kept: a half turn of gray", settingsOf(keepBits(0x38), false, {})},
      {"all kept, band across 0", settingsOf(keepBits(0x7F), true, {-20, 20})},
      {"all kept, band across 360", settingsOf(keepBits(0x7F), true, {330, 370})},
  };
}

// Every color whose smallest channel is 0: one for each pair of channel
// differences, the whole of what decides whether a color turns gray.
std::vector<PackedColor> oneColorPerDifferencePair() {
  std::vector<PackedColor> colors;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      colors.push_back(makeColor(0, a, b));
      if (a > 0) colors.push_back(makeColor(a, 0, b));
      if (a > 0 && b > 0) colors.push_back(makeColor(a, b, 0));
    }
  }
  return colors;
}

TEST(FilterPathsGray, IntegerSumRoundsLikeGrayLevelExceptOnExactHalves) {
  // S = 2126 r + 7152 g + 722 b is even, so S / 10000 is at least 0.0002 from
  // a half unless it lies on one; the double sum of grayLevel is far closer
  // to S / 10000 than that. The vector paths round S in single precision.
  int ties = 0, bad = 0;
  for (PackedColor color = 0; color < (1u << 24) && bad < 5; ++color) {
    const int r = redOf(color), g = greenOf(color), b = blueOf(color);
    const int sum = kGraySumRed * r + kGraySumGreen * g + kGraySumBlue * b;
    const int gray = grayLevel(r, g, b);
    if (sum % kGraySumUnit == kGraySumUnit / 2) {
      ++ties;
      if (gray != sum / kGraySumUnit && gray != sum / kGraySumUnit + 1) {
        ++bad;
        ADD_FAILURE() << "color " << color << " on a half has gray " << gray;
      }
      continue;
    }
    const int integerGray = (sum + kGraySumUnit / 2) / kGraySumUnit;
    const int singleGray =
        static_cast<int>(std::nearbyint(static_cast<float>(sum) * (1.0f / static_cast<float>(kGraySumUnit))));
    if (integerGray != gray || singleGray != gray) {
      ++bad;
      ADD_FAILURE() << "color " << color << ": gray " << gray << ", from S " << integerGray << ", single precision "
                    << singleGray;
    }
  }
  EXPECT_EQ(bad, 0);
  // Colors on a half exist, so the paths' way around them is walked.
  EXPECT_GT(ties, 0);
}

// The wedges decide like the bit mask for every pair of differences, under
// every choice of kept classes and a range of bands.
TEST(FilterPathsWedges, WedgesDecideLikeTheMaskForEveryDifferencePair) {
  std::vector<NamedSettings> all;
  for (unsigned bits = 0; bits < 128; ++bits) all.push_back({"classes", settingsOf(keepBits(bits), false, {})});
  for (int low = -30; low <= 360; low += 23) {
    all.push_back({"band", settingsOf(keepBits(0x7F), true, {low, low + 1 + (low & 63)})});
    all.push_back({"band", settingsOf(keepBits(0x2A), true, {low, low + 2})});
  }
  const std::vector<PackedColor> colors = oneColorPerDifferencePair();
  for (const NamedSettings& s : all) {
    const GrayMask mask(s.settings);
    const std::optional<GrayWedges> wedges = makeGrayWedges(s.settings);
    const auto& k = s.settings.keep;
    SCOPED_TRACE(testing::Message() << s.name << " keep " << k[0] << k[1] << k[2] << k[3] << k[4] << k[5] << k[6]
                                    << " band (" << s.settings.band.low << ", " << s.settings.band.high << ")");
    ASSERT_TRUE(wedges.has_value());
    int bad = 0;
    for (PackedColor color : colors) {
      // A gray stays what it is whether it turns gray or not; the wedges
      // leave it open.
      if (color == 0) continue;
      const int r = redOf(color), g = greenOf(color), b = blueOf(color);
      if (grayWedgesDecide(*wedges, r, g, b) != mask.turnsGray(r, g, b) && ++bad <= 3) {
        ADD_FAILURE() << "color " << color << " (hue " << computeHue(color) << "): wedges say "
                      << grayWedgesDecide(*wedges, r, g, b);
      }
    }
    ASSERT_EQ(bad, 0);
  }
}

// Pixels of the given colors in order, 3 or 4 bytes each, alpha varied.
std::vector<std::uint8_t> pixelsOf(const std::vector<PackedColor>& colors, int bytesPerPixel) {
  std::vector<std::uint8_t> bytes(colors.size() * static_cast<std::size_t>(bytesPerPixel));
  std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < colors.size(); ++i, p += bytesPerPixel) {
    p[0] = static_cast<std::uint8_t>(redOf(colors[i]));
    p[1] = static_cast<std::uint8_t>(greenOf(colors[i]));
    p[2] = static_cast<std::uint8_t>(blueOf(colors[i]));
    if (bytesPerPixel == 4) p[3] = static_cast<std::uint8_t>(i * 37 + 11);
  }
  return bytes;
}

// Where two rasters first differ, as a message, or "" when they do not.
std::string firstDifference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& expected,
                            std::size_t stride, int bytesPerPixel) {
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != expected[i]) {
      return "byte " + std::to_string(i) + " (row " + std::to_string(i / stride) + ", pixel " +
             std::to_string(i % stride / bytesPerPixel) + ", channel " + std::to_string(i % stride % bytesPerPixel) +
             "): " + std::to_string(got[i]) + " instead of " + std::to_string(expected[i]);
    }
  }
  return "";
}

class FilterPaths : public testing::TestWithParam<FilterPath> {
 protected:
  void SetUp() override {
    if (!filterPathAvailable(GetParam())) {
      GTEST_SKIP() << "this processor has no " << filterPathName(GetParam()) << "; that path is not tested here";
    }
  }
  FilterPath path() const { return GetParam(); }
};

TEST_P(FilterPaths, EveryColorGivesTheScalarBytes) {
  std::vector<PackedColor> colors(std::size_t{1} << 24);
  for (PackedColor color = 0; color < (1u << 24); ++color) colors[color] = color;
  for (int bytesPerPixel : {3, 4}) {
    const std::vector<std::uint8_t> original = pixelsOf(colors, bytesPerPixel);
    const std::size_t stride = 4096 * static_cast<std::size_t>(bytesPerPixel);
    std::vector<std::uint8_t> expected(original.size()), got(original.size());
    for (const NamedSettings& s : representativeSettings()) {
      SCOPED_TRACE(testing::Message() << s.name << ", " << bytesPerPixel << " bytes a pixel");
      std::memcpy(expected.data(), original.data(), original.size());
      filterRows(FilterPath::Scalar, expected.data(), stride, 4096, 4096, bytesPerPixel, s.settings);
      std::memcpy(got.data(), original.data(), original.size());
      filterRows(path(), got.data(), stride, 4096, 4096, bytesPerPixel, s.settings);
      if (std::memcmp(got.data(), expected.data(), got.size()) != 0) {
        ADD_FAILURE() << firstDifference(got, expected, stride, bytesPerPixel);
      }
    }
  }
}

TEST_P(FilterPaths, EveryDifferencePairUnderEveryChoiceOfClassesGivesTheScalarBytes) {
  const std::vector<PackedColor> colors = oneColorPerDifferencePair();
  const int width = 509;  // not a multiple of any block
  const int rows = static_cast<int>(colors.size() / width);
  const std::vector<std::uint8_t> originals[2] = {pixelsOf(colors, 3), pixelsOf(colors, 4)};
  for (unsigned bits = 0; bits < 128; ++bits) {
    const int low = static_cast<int>(bits % 50 * 7);
    const FilterSettings settings = settingsOf(keepBits(bits), bits % 3 == 0, {low, low + 25});
    for (const std::vector<std::uint8_t>& original : originals) {
      const int bytesPerPixel = static_cast<int>(original.size() / colors.size());
      SCOPED_TRACE(testing::Message() << "kept classes " << bits << ", " << bytesPerPixel << " bytes a pixel");
      const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
      std::vector<std::uint8_t> expected = original;
      filterRows(FilterPath::Scalar, expected.data(), stride, width, rows, bytesPerPixel, settings);
      std::vector<std::uint8_t> got = original;
      filterRows(path(), got.data(), stride, width, rows, bytesPerPixel, settings);
      ASSERT_EQ(firstDifference(got, expected, stride, bytesPerPixel), "");
    }
  }
}

// Narrow rows leave pixels after the last whole block; a gap after each row
// (stride above the row length) must keep its bytes.
TEST_P(FilterPaths, EveryWidthFrom1To40WithAndWithoutGapsGivesTheScalarBytes) {
  const FilterSettings settings = settingsOf(keepBits(0x55), true, {30, 50});
  std::uint32_t seed = 2024;
  std::vector<PackedColor> colors(40 * 5 * 2);
  for (PackedColor& color : colors) {
    seed = seed * 1664525u + 1013904223u;
    color = seed >> 8;
  }
  for (int bytesPerPixel : {3, 4}) {
    for (int gap : {0, 5}) {
      for (int width = 1; width <= 40; ++width) {
        SCOPED_TRACE(testing::Message() << "width " << width << ", gap " << gap << ", " << bytesPerPixel
                                        << " bytes a pixel");
        const std::size_t stride = static_cast<std::size_t>(width * bytesPerPixel + gap);
        const int rows = 5;
        const std::vector<PackedColor> used(colors.begin(),
                                            colors.begin() + static_cast<std::ptrdiff_t>(stride * rows / 3));
        // A raster as wide as the stride: gap bytes hold pixel bytes too.
        std::vector<std::uint8_t> original = pixelsOf(used, bytesPerPixel);
        original.resize(stride * rows);
        std::vector<std::uint8_t> expected = original;
        filterRows(FilterPath::Scalar, expected.data(), stride, width, rows, bytesPerPixel, settings);
        for (int y = 0; y < rows; ++y) {
          for (int i = 0; i < gap; ++i) {
            const std::size_t at =
                stride * static_cast<std::size_t>(y) + static_cast<std::size_t>(width * bytesPerPixel + i);
            ASSERT_EQ(expected[at], original[at]) << "the plain pass wrote into the gap";
          }
        }
        std::vector<std::uint8_t> got = original;
        filterRows(path(), got.data(), stride, width, rows, bytesPerPixel, settings);
        ASSERT_EQ(firstDifference(got, expected, stride, bytesPerPixel), "");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(VectorPaths, FilterPaths, testing::Values(FilterPath::Avx2, FilterPath::Avx512),
                         [](const testing::TestParamInfo<FilterPath>& info) {
                           return std::string(info.param == FilterPath::Avx2 ? "Avx2" : "Avx512");
                         });

TEST(FilterPathsChoice, ForcingScalarAndOtherwiseTheFastestPathTheProcessorHas) {
  const char* before = std::getenv("ZELVANE_FORCE_SCALAR");
  const std::string saved = before ? before : "";
  struct Case {
    const char* value;  // null: unset
    bool scalar;
  };
  const Case cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"", false}, {nullptr, false}};
  const FilterPath fastest = filterPathAvailable(FilterPath::Avx512) ? FilterPath::Avx512
                             : filterPathAvailable(FilterPath::Avx2) ? FilterPath::Avx2
                                                                     : FilterPath::Scalar;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      setenv("ZELVANE_FORCE_SCALAR", c.value, 1);
    } else {
      unsetenv("ZELVANE_FORCE_SCALAR");
    }
    EXPECT_EQ(chosenFilterPath(), c.scalar ? FilterPath::Scalar : fastest);
  }
  if (before) {
    setenv("ZELVANE_FORCE_SCALAR", saved.c_str(), 1);
  } else {
    unsetenv("ZELVANE_FORCE_SCALAR");
  }
}

}  // namespace
}  // namespace zelvane
