// Writes one generated photograph (sky, soft colored blobs, texture and sensor
// noise, as the benchmarks use) as a binary PPM on standard output, for cjpeg
// to turn into a camera-like JPEG file.
//   write_photo WIDTH HEIGHT SEED > photo.ppm
#include <cstdio>
#include <cstdlib>

#include "real_photo.h"

int main(int argc, char** argv) {
  const int width = argc == 4 ? std::atoi(argv[1]) : 0;
  const int height = argc == 4 ? std::atoi(argv[2]) : 0;
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "usage: write_photo WIDTH HEIGHT SEED > photo.ppm\n");
    return 2;
  }
  const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const auto raster = zelvane::bench::makePhotoRaster({"", width, height}, seed);
  std::printf("P6\n%d %d\n255\n", width, height);
  if (std::fwrite(raster.data(), 1, raster.size(), stdout) != raster.size() || std::fflush(stdout) != 0) {
    std::perror("write_photo");
    return 1;
  }
  return 0;
}
