// Writes the TIFF and WebP seed files into DIR/tiff and DIR/webp, made by
// libtiff and libwebp with the tests' writers: each compression, depth,
// photometric and alpha of TIFF in strips and tiles, turned, with its
// directory first and cut short; lossy, lossless, alpha, animated and
// metadata-carrying WebP, and one cut short. Small, so that each run
// decodes in a fraction of a millisecond.
#include <filesystem>
#include <iostream>
#include <string>

#include "support/tiff_fixtures.h"
#include "support/webp_fixtures.h"

int main(int argc, char** argv) {
  using namespace zelvane;
  // Exactly one argument, the output root, is accepted; anything else prints the usage and exits
  // with 2, apart from the 1 used when a library cannot write a seed.
  if (argc != 2) {
    std::cerr << "usage: make_tiff_webp_seeds DIR\n";
    return 2;
  }
  const std::string tiffFolder = std::string(argv[1]) + "/tiff", webpFolder = std::string(argv[1]) + "/webp";
  std::filesystem::create_directories(tiffFolder);
  std::filesystem::create_directories(webpFolder);
  // The scratch folder holds the intermediate TIFF that the directory-first seeds are made from;
  // that file is not written as a seed itself.
  ScratchFolder scratch;
  int written = 0;

  // One row per TIFF seed: alpha is an EXTRASAMPLE_ value or 0 for none, a nonzero tileSide is the
  // side of the tiles, and orientation is the TIFF Orientation tag value.
  struct TiffSeed {
    const char* name;
    std::uint16_t samples, bits, compression, photometric, alpha;
    std::uint32_t tileSide;
    std::uint16_t orientation;
  };
  const TiffSeed tiffSeeds[] = {
      {"rgb8-none", 3, 8, COMPRESSION_NONE, PHOTOMETRIC_RGB, 0, 0, 1},
      {"rgb8-lzw-turned6", 3, 8, COMPRESSION_LZW, PHOTOMETRIC_RGB, 0, 0, 6},
      {"rgb8-deflate-tiles", 3, 8, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 0, 16, 3},
      {"rgb16-packbits", 3, 16, COMPRESSION_PACKBITS, PHOTOMETRIC_RGB, 0, 0, 1},
      {"gray8-lzw", 1, 8, COMPRESSION_LZW, PHOTOMETRIC_MINISBLACK, 0, 0, 1},
      {"gray1-packbits", 1, 1, COMPRESSION_PACKBITS, PHOTOMETRIC_MINISBLACK, 0, 0, 8},
      {"graya8-deflate", 2, 8, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA, 0, 1},
      {"rgba8-assoc-lzw-tiles", 4, 8, COMPRESSION_LZW, PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA, 16, 5},
      {"rgba16-unassoc", 4, 16, COMPRESSION_NONE, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, 0, 1},
      {"palette8-lzw", 1, 8, COMPRESSION_LZW, PHOTOMETRIC_PALETTE, 0, 0, 1},
      {"palette4-none", 1, 4, COMPRESSION_NONE, PHOTOMETRIC_PALETTE, 0, 16, 1},
  };
  // All TIFF seeds are 19×13 with 4 rows per strip, so a striped seed has 4 strips and the last
  // holds 1 row; with 16-pixel tiles, 19×13 needs 2×1 tiles, both partly filled.
  for (const TiffSeed& seed : tiffSeeds) {
    TiffFixture f;
    f.width = 19;
    f.height = 13;
    f.rowsPerStrip = 4;
    f.samples = seed.samples;
    f.bits = seed.bits;
    f.compression = seed.compression;
    f.photometric = seed.photometric;
    f.alpha = seed.alpha;
    f.tileSide = seed.tileSide;
    f.orientation = seed.orientation;
    const std::string path = tiffFolder + "/" + seed.name + ".tif";
    // A failed write ends the run with 1 and keeps the seeds written before it.
    if (!writeTiffFixture(f, path)) {
      std::cerr << "make_tiff_webp_seeds: libtiff could not write " << seed.name << "\n";
      return 1;
    }
    ++written;
  }
  {
    TiffFixture f;
    f.width = 19;
    f.height = 13;
    f.rowsPerStrip = 4;
    f.compression = COMPRESSION_LZW;
    const std::string path = scratch.file("first.tif");
    writeTiffFixture(f, path);
    // The bytes of the scratch file with its directory placed first, read back so that a whole
    // copy and a cut copy can be written.
    const std::vector<std::uint8_t> first = directoryFirst(path);
    writeFile(tiffFolder + "/directory-first.tif", first);
    // The cut copy keeps the first half: a 600-byte file gives 300 bytes.
    writeFile(tiffFolder + "/directory-first-cut.tif",
              {first.begin(), first.begin() + std::ptrdiff_t(first.size() / 2)});
    // Two seeds were written in this block.
    written += 2;
  }

  // Both sources share the TIFF seeds' 19×13 size.
  const WebpSource opaque{19, 13, false, 0}, clear{19, 13, true, 1};
  // As the seed names show, a quality of 50 gives the lossy seeds and -1 gives the lossless ones.
  const std::pair<const char*, std::vector<std::uint8_t>> webpSeeds[] = {
      {"lossy", webpEncode(opaque, 50)},
      {"lossy-alpha", webpEncode(clear, 50)},
      {"lossless", webpEncode(opaque, -1)},
      {"lossless-alpha", webpEncode(clear, -1)},
      {"animated", webpAnimation(clear, false)},
      {"animated-placed", webpPlacedAnimation(webpEncode({8, 6, true, 2}, -1), 4, 2, 19, 13)},
      {"metadata", webpWithChunks(webpEncode(opaque, 50), {{"ICCP", std::vector<std::uint8_t>(64, 7)},
                                                           {"EXIF", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}},
                                                           {"XMP ", {'<', 'x', '/', '>'}}})},
  };
  for (const auto& [name, file] : webpSeeds) {
    // An empty byte vector is how a failed encode shows here, and it stops the run before any
    // later seed is written.
    if (file.empty()) {
      std::cerr << "make_tiff_webp_seeds: libwebp could not write " << name << "\n";
      return 1;
    }
    writeFile(webpFolder + "/" + name + ".webp", file);
    ++written;
  }
  const std::vector<std::uint8_t> whole = webpEncode({40, 40, true, 3}, -1);
  // The cut keeps six tenths of the file: 1000 bytes would give 600.
  writeFile(webpFolder + "/lossless-cut.webp", {whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 6 / 10)});
  ++written;
  // The count is 11 table seeds, 2 directory-first seeds, 7 WebP seeds and 1 cut WebP, so 21 in
  // all.
  std::cout << written << " TIFF and WebP seeds in " << argv[1] << "\n";
  return 0;
}
