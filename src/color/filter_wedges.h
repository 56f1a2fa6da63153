#pragma once
// What the vector paths of the filter pass share: the colors that turn gray as
// a few wedges of the plane of channel differences, the row kernels and the
// gray of a color in integers.
//
// The hue of a color depends only on the direction of v = (r - g, g - b): it
// grows with the angle of v, counterclockwise (red (1, 0) has hue 0, yellow
// (0, 1) hue 60), because computeHue divides the middle spread by the spread
// and every operation after that division is rounded monotonically. The mask
// gives all colors of one hue the same outcome, so the colors that turn gray
// fill wedges between rays through the first color of some hues. A wedge of
// less than 180 degrees from ray a to ray b (a included, b not) holds v exactly
// when cross(a, v) >= 0 and cross(b, v) < 0, with cross(x, y) = x1 y2 - x2 y1:
// two sums of 16-bit products, exact in 32-bit integers. A gray (v = 0) lies
// on every ray and gets either outcome: its gray level is its own value, so it
// comes out the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "color/filter_tables.h"

namespace zelvane {

// Settings give a few wedges (one per run of gray hues, split where wider
// than a half turn); a mask that needs more goes through the plain pass.
inline constexpr int kMaxGrayWedges = 24;

struct GrayWedges {
  // All bits set when the outcome is the other way round: the wedges hold the
  // colors that keep their color.
  std::int32_t invert = 0;
  int count = 0;
  // The rays of each wedge as 16-bit pairs (-x2, x1): multiplied pairwise with
  // v = (v1, v2) and added, each gives cross(x, v).
  std::array<std::uint32_t, kMaxGrayWedges> from{};
  std::array<std::uint32_t, kMaxGrayWedges> to{};
};

// The wedges of the settings' mask (GrayMask), or none when there are more
// than kMaxGrayWedges. The mask itself is not needed: a few thousand colors
// are looked at.
std::optional<GrayWedges> makeGrayWedges(const FilterSettings& settings);

// The same decision in plain integers, as the vector kernels take it.
bool grayWedgesDecide(const GrayWedges& wedges, int red, int green, int blue);

// The gray level from the integer sum S = 2126 r + 7152 g + 722 b: S / 10000
// rounded, except when S ends in 5000 exactly. Then the double arithmetic of
// grayLevel can land on either side of the half, and only tabledGray says
// which.
inline constexpr int kGraySumRed = 2126;
inline constexpr int kGraySumGreen = 7152;
inline constexpr int kGraySumBlue = 722;
inline constexpr int kGraySumUnit = 10000;

// Plain row kernels, the reference for the others.
void filterRow24(std::uint8_t* p, int width, const GrayMask& mask);
void filterRow32(std::uint8_t* p, int width, const GrayMask& mask);

// `pixels` contiguous pixels of `bytesPerPixel` bytes. Only on a processor
// with the named extensions.
void filterSpanAvx2(std::uint8_t* p, std::size_t pixels, int bytesPerPixel, const GrayWedges& wedges);
void filterSpanAvx512(std::uint8_t* p, std::size_t pixels, int bytesPerPixel, const GrayWedges& wedges);

}  // namespace zelvane
