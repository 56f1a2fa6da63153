#pragma once
// Channels, hue, hue classes and gray level of a color. Every function is pure
// and follows a fixed sequence of IEEE operations, so results never depend on
// the compiler or the processor.
#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "core/packed_color.h"

namespace zelvane {

constexpr int max3(int a, int b, int c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }
constexpr int min3(int a, int b, int c) { return a < b ? (a < c ? a : c) : (b < c ? b : c); }

enum class ColorClass { Red, Orange, Yellow, Green, Cyan, Blue, Violet };
inline constexpr int kColorClassCount = 7;

// What a class is called: its key in the batch's --keep list and its
// caption in the window.
struct ColorClassName {
  ColorClass colorClass;
  const char* key;
  const char* caption;
};

// Every class once, in ColorClass order.
inline constexpr ColorClassName kColorClassNames[kColorClassCount] = {
    {ColorClass::Red, "red", "Red"},          {ColorClass::Orange, "orange", "Orange"},
    {ColorClass::Yellow, "yellow", "Yellow"}, {ColorClass::Green, "green", "Green"},
    {ColorClass::Cyan, "cyan", "Cyan"},       {ColorClass::Blue, "blue", "Blue"},
    {ColorClass::Violet, "violet", "Violet"},
};

static_assert(
    [] {
      for (int i = 0; i < kColorClassCount; ++i)
        if (static_cast<int>(kColorClassNames[i].colorClass) != i) return false;
      return true;
    }(),
    "the names follow ColorClass");

constexpr const ColorClassName& namesOf(ColorClass c) { return kColorClassNames[static_cast<int>(c)]; }

// The keys in ColorClass order: "red, orange, yellow, green, cyan, blue, violet".
std::string colorClassKeyList();

// One inclusive hue range of the classification table.
struct HueRange {
  int low;
  int high;
  ColorClass colorClass;
};

// Tried in this order; the first range holding the hue decides. The overlaps
// (9-10, 190-191, 249-250) are settled by that order.
inline constexpr HueRange kHueRanges[] = {
    {0, 10, ColorClass::Red},       {345, 360, ColorClass::Red},  {30, 70, ColorClass::Yellow},
    {71, 159, ColorClass::Green},   {160, 191, ColorClass::Cyan}, {190, 250, ColorClass::Blue},
    {249, 344, ColorClass::Violet}, {9, 29, ColorClass::Orange},
};

// Hue in whole degrees, 0..359.
int computeHue(PackedColor color);

// The class of a hue, or none for a hue outside every range (below 0, above 360).
std::optional<ColorClass> classifyHue(int hue);

// BT.709 luma weights of grayLevel. The blue weight is one unit in the last
// place above the double nearest to 0.0722; the gray of colors whose sum lies
// on a half depends on it.
inline constexpr double kRedWeight = 0.2126;
inline constexpr double kGreenWeight = 0.7152;
inline constexpr double kBlueWeight = std::bit_cast<double>(std::uint64_t{0x3FB27BB2FEC56D5E});

// BT.709 luma rounded half to even, 0..255.
int grayLevel(int red, int green, int blue);

}  // namespace zelvane
