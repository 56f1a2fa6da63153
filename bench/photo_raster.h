#pragma once
// A generated photo: a sky-to-ground gradient, a few soft colored blobs
// (flowers, leaves), fine texture and sensor noise, so that JPEG sizes and
// speeds are those of a real photograph rather than of flat areas.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace zelvane::bench {

// Packed R,G,B rows, top first. The blobs sit at the same places relative to
// the frame whatever its size; `seed` varies the noise.
inline std::vector<std::uint8_t> makePhotoRaster(int width, int height, std::uint32_t seed = 12345) {
  std::vector<std::uint8_t> raster(static_cast<std::size_t>(width) * height * 3);
  struct Blob {
    double x, y, radius;  // on a 5640 x 3172 frame
    int r, g, b;
  };
  const Blob blobs[] = {{1200, 1900, 420, 220, 40, 30},  {2600, 2300, 360, 240, 140, 20},
                        {4100, 1700, 500, 60, 160, 50},  {4800, 2600, 300, 200, 30, 120},
                        {700, 800, 260, 40, 90, 210},    {3300, 900, 380, 250, 220, 60}};
  const double scale = width / 5640.0;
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
        const double dx = x - blob.x * scale, dy = y - blob.y * height / 3172.0;
        const double radius = blob.radius * scale;
        const double d2 = (dx * dx + dy * dy) / (radius * radius);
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
