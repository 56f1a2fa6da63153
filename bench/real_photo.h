#pragma once
// The photos the benchmarks work on: an 18-megapixel one, as a phone or a
// camera takes today, and a 3-megapixel one.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane::bench {

struct PhotoSize {
  const char* name;
  int width, height;
  std::size_t rasterBytes() const { return std::size_t{3} * width * height; }
};
constexpr PhotoSize kPhotoSizes[] = {{"18MP", 5640, 3172}, {"3MP", 2000, 1500}};

// The photo: a sky-to-ground gradient, a few soft colored blobs (flowers,
// leaves), fine texture and sensor noise, so that JPEG sizes and speeds are
// those of a real photograph rather than of flat areas.
inline std::vector<std::uint8_t> makePhotoRaster(const PhotoSize& size, std::uint32_t seed = 12345) {
  const int width = size.width, height = size.height;
  const double scale = width / 5640.0;  // the scene as drawn at 18 MP
  std::vector<std::uint8_t> raster(size.rasterBytes());
  struct Blob {
    double x, y, radius;
    int r, g, b;
  };
  const Blob blobs[] = {{1200, 1900, 420, 220, 40, 30}, {2600, 2300, 360, 240, 140, 20},
                        {4100, 1700, 500, 60, 160, 50}, {4800, 2600, 300, 200, 30, 120},
                        {700, 800, 260, 40, 90, 210},   {3300, 900, 380, 250, 220, 60}};
  for (int y = 0; y < height; ++y) {
    const double v = static_cast<double>(y) / height;
    std::uint8_t* p = raster.data() + static_cast<std::size_t>(width) * 3 * y;
    for (int x = 0; x < width; ++x, p += 3) {
      const double u = static_cast<double>(x) / width;
      // Sky above, earth below, with a soft horizon.
      double r = 90 + 110 * v + 20 * std::sin(u * 7.0);
      double g = 140 + 40 * v * (1 - v) * 4 - 30 * v;
      double b = 230 - 170 * v + 15 * std::cos(v * 11.0 + u * 3.0);
      for (const Blob& blob : blobs) {
        const double dx = x - blob.x * scale, dy = y - blob.y * scale;
        const double d2 = (dx * dx + dy * dy) / (blob.radius * blob.radius * scale * scale);
        if (d2 < 4) {
          const double w = std::exp(-d2);
          r += (blob.r - r) * w;
          g += (blob.g - g) * w;
          b += (blob.b - b) * w;
        }
      }
      const double texture = 12 * std::sin(x * 0.05 + std::sin(y * 0.03) * 4) * std::sin(y * 0.04);
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 28) - 8;
      p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(r + texture) + noise, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(g + texture) + noise, 0, 255));
      p[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(b + texture) + noise, 0, 255));
    }
  }
  return raster;
}

}  // namespace zelvane::bench
