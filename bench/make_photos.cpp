// Writes the batch benchmark's photos into a folder, as a camera might write
// them (JPEG at quality 90):
//   make_photos FOLDER jobs    12 to 24 megapixels, for --jobs 1 against 2
//   make_photos FOLDER kinds   1, 4, 18 and 100 megapixels, each baseline
//                              (NNmp.jpg), progressive (NNmp-progressive.jpg)
//                              and stored sideways with EXIF orientation 6
//                              (NNmp-sideways.jpg)
//   make_photos FOLDER window  12, 24 and 48 megapixels, baseline, for the
//                              window's benchmark (window_bench.sh)
#include <cstdio>
#include <cstring>
#include <string>

#include "bare_jpeg.h"
#include "real_photo.h"

namespace {

struct Photo {
  const char* name;
  int width, height;
};

constexpr Photo kJobPhotos[] = {
    {"12mp", 4000, 3000}, {"14mp", 4320, 3240}, {"16mp", 4608, 3456},
    {"18mp", 5640, 3172}, {"20mp", 5472, 3648}, {"24mp", 6000, 4000},
};
constexpr Photo kWindowPhotos[] = {{"12mp", 4000, 3000}, {"24mp", 6000, 4000}, {"48mp", 8000, 6000}};
constexpr Photo kKindPhotos[] = {{"1mp", 1224, 816}, {"4mp", 2448, 1632}, {"18mp", 5640, 3172}, {"100mp", 12240, 8160}};

bool write(const std::string& path, const std::vector<std::uint8_t>& raster, const Photo& photo, bool progressive,
           int orientation) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    std::perror(path.c_str());
    return false;
  }
  zelvane::bench::encodeBare(raster.data(), photo.width, photo.height, 90, file, progressive, orientation);
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool kinds = argc == 3 && std::strcmp(argv[2], "kinds") == 0;
  const bool window = argc == 3 && std::strcmp(argv[2], "window") == 0;
  if (argc != 3 || (!kinds && !window && std::strcmp(argv[2], "jobs") != 0)) {
    std::fprintf(stderr, "usage: make_photos FOLDER jobs|kinds|window\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::uint32_t seed = 1;
  if (window) {
    for (const Photo& photo : kWindowPhotos) {
      const auto raster = zelvane::bench::makePhotoRaster({"", photo.width, photo.height}, seed++);
      if (!write(folder + "/" + photo.name + ".jpg", raster, photo, false, 0)) return 1;
    }
    return 0;
  }
  if (!kinds) {
    for (const Photo& photo : kJobPhotos) {
      const auto raster = zelvane::bench::makePhotoRaster({"", photo.width, photo.height}, seed++);
      if (!write(folder + "/" + photo.name + ".jpg", raster, photo, false, 0)) return 1;
    }
    return 0;
  }
  for (const Photo& photo : kKindPhotos) {
    const auto raster = zelvane::bench::makePhotoRaster({"", photo.width, photo.height}, seed++);
    const std::string base = folder + "/" + photo.name;
    if (!write(base + ".jpg", raster, photo, false, 0) || !write(base + "-progressive.jpg", raster, photo, true, 0) ||
        !write(base + "-sideways.jpg", raster, photo, false, 6))
      return 1;
  }
  return 0;
}
