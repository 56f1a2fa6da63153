// Writes the batch benchmark's photos into a folder: generated photos of 12
// to 24 megapixels as JPEG files at quality 90, as a camera might write them.
//   make_photos FOLDER
#include <cstdio>
#include <string>

#include "bare_jpeg.h"
#include "real_photo.h"

namespace {

struct PhotoSize {
  const char* name;
  int width, height;
};

constexpr PhotoSize kSizes[] = {
    {"12mp.jpg", 4000, 3000}, {"16mp.jpg", 4608, 3456}, {"18mp.jpg", 5640, 3172},
    {"20mp.jpg", 5472, 3648}, {"24mp.jpg", 6000, 4000},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_photos FOLDER\n");
    return 2;
  }
  std::uint32_t seed = 1;
  for (const PhotoSize& size : kSizes) {
    const std::string path = std::string(argv[1]) + "/" + size.name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
      std::perror(path.c_str());
      return 1;
    }
    const auto raster = zelvane::bench::makePhotoRaster({"", size.width, size.height}, seed++);
    zelvane::bench::encodeBare(raster.data(), size.width, size.height, 90, file);
    std::fclose(file);
  }
  return 0;
}
