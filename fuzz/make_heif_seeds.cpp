// Writes the HEIF seed files into DIR/heif: HEIC and AVIF made by heif-enc
// (8, 10 and 12 bits, with and without alpha, with EXIF, XMP and an ICC
// profile) and by libheif's encoder (each rotation and mirroring), small so
// that each run decodes in a fraction of a millisecond; and into
// DIR/heif_preread the same with hand-made grids, chains and loops of real
// tiles (tests/support/hostile_heif.h), for the pre-read alone.
#include <filesystem>
#include <iostream>
#include <string>

#include "support/heif_fixtures.h"
#include "support/hostile_heif.h"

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
  const std::string preread = std::string(argv[1]) + "/heif_preread";
  std::filesystem::create_directories(preread);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    std::filesystem::copy_file(entry.path(), preread + "/" + entry.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
  const CodedTile tile = hevcTile(16, 16);
  const std::pair<const char*, HeifFile> shapes[] = {
      {"grid.heic", gridOf(tile, GridRecipe{2, 2, 16, 16})},
      {"grid-cropped.heic", gridOf(tile, GridRecipe{2, 3, 16, 16, false, 40, 20})},
      {"grid-shared.heic", gridOf(tile, GridRecipe{5, 5, 16, 16, true})},
      {"iden-chain.heic", idenChain(tile, 4)},
      {"iden-loop.heic", idenChain(tile, 3, true)},
      {"plain-items.heic", plainItems(tile, 20)},
  };
  for (const auto& [name, file] : shapes) writeFile(preread + "/" + name, file);
  std::cout << written << " HEIF seeds in " << folder << ", " << written + std::size(shapes) << " in " << preread
            << "\n";
  return 0;
}
