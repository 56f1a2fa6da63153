// Writes the JPEG XL seed files into DIR/jxl, made by libjxl's encoder:
// lossy and lossless, 8 and 16 bits, with and without alpha, each
// orientation, a container with EXIF and XMP (plain and Brotli-compressed),
// small so that each run decodes in a fraction of a millisecond.
#include <filesystem>
#include <iostream>
#include <string>

#include "support/jxl_fixtures.h"

int main(int argc, char** argv) {
  using namespace zelvane;
  if (argc != 2) {
    std::cerr << "usage: make_jxl_seeds DIR\n";
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/jxl";
  std::filesystem::create_directories(folder);
  int written = 0;
  for (const bool lossless : {false, true})
    for (const int depth : {8, 16})
      for (const bool alpha : {false, true})
        for (int orientation = 1; orientation <= 8; orientation += depth == 8 && !alpha ? 1 : 8) {
          JxlRecipe recipe;
          recipe.lossless = lossless;
          recipe.orientation = orientation;
          if (orientation == 1 && depth == 8) {
            ExifRecipe exif;
            const JxlBytes app1 = buildExif(exif);
            recipe.container = true;
            recipe.exifTiff.assign(app1.begin() + 6, app1.end());
            recipe.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
            recipe.compressBoxes = alpha;
          }
          const JxlBytes file = jxlEncode({16, 12, depth, alpha}, recipe);
          if (file.empty()) {
            std::cerr << "make_jxl_seeds: libjxl's encoder failed\n";
            return 1;
          }
          writeFile(folder + "/" + (lossless ? "lossless" : "lossy") + std::to_string(depth) + (alpha ? "a" : "") +
                        "-o" + std::to_string(orientation) + ".jxl",
                    file);
          ++written;
        }
  std::cout << written << " JPEG XL seeds in " << folder << "\n";
  return 0;
}
