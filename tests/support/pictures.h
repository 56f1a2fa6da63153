#pragma once
// Pictures for tests: made from plain colors, read back as plain colors.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <vector>

#include "color/color_classes.h"
#include "color/filter_pass.h"
#include "core/picture.h"

namespace zelvane {

// A picture as plain colors, row by row, top row first (alpha left out).
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<PackedColor> colors;

  PackedColor at(int x, int y) const { return colors[static_cast<std::size_t>(y) * width + x]; }
  friend bool operator==(const Pixels&, const Pixels&) = default;
};

inline void PrintTo(const Pixels& p, std::ostream* os) { *os << p.width << " x " << p.height << " pixels"; }

inline Pixels pixelsOf(const Picture& picture) {
  Pixels pixels{picture.width(), picture.height(), {}};
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* p = picture.row(y);
    for (int x = 0; x < picture.width(); ++x, p += picture.bytesPerPixel())
      pixels.colors.push_back(makeColor(p[0], p[1], p[2]));
  }
  return pixels;
}

// A picture of these colors; 32-bit ones get `alpha` everywhere.
inline Picture pictureOf(const Pixels& pixels, PixelFormat format = PixelFormat::Rgb, std::uint8_t alpha = 255) {
  Result<Picture> made = Picture::make(pixels.width, pixels.height, format);
  EXPECT_TRUE(made.ok());
  Picture picture = std::move(made).value();
  for (int y = 0; y < pixels.height; ++y) {
    std::uint8_t* p = picture.writableRow(y);
    for (int x = 0; x < pixels.width; ++x, p += picture.bytesPerPixel()) {
      const PackedColor c = pixels.at(x, y);
      p[0] = static_cast<std::uint8_t>(redOf(c));
      p[1] = static_cast<std::uint8_t>(greenOf(c));
      p[2] = static_cast<std::uint8_t>(blueOf(c));
      if (picture.hasAlpha()) p[3] = alpha;
    }
  }
  return picture;
}

// Every pixel put through filteredColor, the reference rule.
inline Pixels filtered(Pixels pixels, const FilterSettings& settings) {
  for (PackedColor& c : pixels.colors) c = filteredColor(c, settings);
  return pixels;
}

inline FilterSettings keepAllBut(std::initializer_list<ColorClass> dropped) {
  FilterSettings settings;
  settings.keep.fill(true);
  for (ColorClass c : dropped) settings.keep[static_cast<std::size_t>(c)] = false;
  return settings;
}

// Colors of every class, a gray and a hue near the blue/violet border, laid
// out in 16 x 16 blocks so that JPEG's 4:2:0 blocks never straddle two colors.
inline constexpr PackedColor kBlockColors[] = {
    makeColor(255, 0, 0),   makeColor(255, 140, 0),   makeColor(240, 220, 0),
    makeColor(0, 200, 0),   makeColor(0, 200, 200),   makeColor(0, 0, 255),
    makeColor(160, 0, 200), makeColor(128, 128, 128), makeColor(1, 0, 24),
};

inline Pixels blockPixels(int width, int height) {
  Pixels pixels{width, height, {}};
  constexpr int count = sizeof(kBlockColors) / sizeof(kBlockColors[0]);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.colors.push_back(kBlockColors[(x / 16 + 3 * (y / 16)) % count]);
  return pixels;
}

}  // namespace zelvane
