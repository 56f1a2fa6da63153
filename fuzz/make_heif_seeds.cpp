// Writes the HEIF seed files into DIR/heif: HEIC and AVIF made by heif-enc
// (8, 10 and 12 bits, with and without alpha, with EXIF, XMP and an ICC
// profile) and by libheif's encoder (each rotation and mirroring), small so
// that each run decodes in a fraction of a millisecond.
#include <filesystem>
#include <iostream>
#include <string>

#include "support/heif_fixtures.h"

int main(int argc, char** argv) {
  using namespace zelvane;
  if (argc != 2) {
    std::cerr << "usage: make_heif_seeds DIR\n";
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/heif";
  std::filesystem::create_directories(folder);
  ScratchFolder scratch;
  struct Seed {
    const char* name;
    HeifSource source;
    const char* options;
  };
  const Seed seeds[] = {
      {"rgb8.heic", {16, 12, 8, false}, "-q 50"},
      {"rgba8.heic", {16, 12, 8, true}, "-q 50"},
      {"rgb10.heic", {16, 12, 16, false}, "-b 10 -q 50"},
      {"rgba10.heic", {16, 12, 16, true}, "-b 10 -q 50"},
      {"rgb8.avif", {16, 12, 8, false}, "-A -q 50"},
      {"rgba8.avif", {16, 12, 8, true}, "-A -q 50"},
      {"rgb10.avif", {16, 12, 16, false}, "-A -b 10 -q 50 -p chroma=422"},
      {"rgba12.avif", {16, 12, 16, true}, "-A -b 12 -q 50"},
  };
  int written = 0;
  for (const Seed& seed : seeds) {
    const HeifBytes file = heifEncode(heifSourcePng(seed.source), seed.options, scratch);
    if (file.empty()) {
      std::cerr << "make_heif_seeds: heif-enc " << seed.options << " failed\n";
      return 1;
    }
    writeFile(folder + "/" + seed.name, file);
    ++written;
  }
  for (int orientation = 2; orientation <= 8; ++orientation)
    for (const bool avif : {true, false}) {
      const HeifBytes file = heifWithOrientation({16, 12, 8, orientation % 2 == 0}, orientation, avif);
      writeFile(folder + "/turned" + std::to_string(orientation) + (avif ? ".avif" : ".heic"), file);
      ++written;
    }
  std::cout << written << " HEIF seeds in " << folder << "\n";
  return 0;
}
