// The hostile files of the closing figures, and one load of a file by the
// program's own loader, so that /usr/bin/time can weigh each load alone: the
// claims of huge pictures and endless scans, and files that cost a reader
// that believes them (HEIF items and grids, PNG text, GIF codes past the
// frame, arithmetic-coded JPEG refinements, alone and in a TIFF, an
// old-style JPEG TIFF), each written by the tests' own generators.
// Usage: hostile_files write <folder>   writes every file (the 4 GB ones sparse)
//        hostile_files load <file>      loads it and says what came of it
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "formats/picture_file.h"
#include "support/gif_files.h"
#include "support/hostile_files.h"
#include "support/hostile_heif.h"
#include "support/hostile_tiff.h"
#include "support/png_files.h"
#include "support/scratch_folder.h"

namespace {

const char* kindName(zelvane::FailureKind kind) {
  switch (kind) {
    case zelvane::FailureKind::NotAPicture: return "not a picture";
    case zelvane::FailureKind::CannotRead: return "cannot read";
    case zelvane::FailureKind::TooLarge: return "too large";
    case zelvane::FailureKind::UnsupportedLayout: return "unsupported layout";
    case zelvane::FailureKind::Damaged: return "damaged";
    case zelvane::FailureKind::CannotWrite: return "cannot write";
    case zelvane::FailureKind::NameTaken: return "name taken";
    case zelvane::FailureKind::Stopped: return "stopped";
    case zelvane::FailureKind::BadArguments: return "bad arguments";
  }
  return "?";
}

// Files under 1 MB that cost a decoder which believes them (x265 codes the
// 8192 x 4096 tile in seconds).
std::vector<zelvane::HostileFile> costlyFiles() {
  using zelvane::GridRecipe;
  const zelvane::CodedTile tile64 = zelvane::hevcTile(64, 64);
  const zelvane::CodedTile tile512 = zelvane::hevcTile(512, 512);
  const zelvane::CodedTile tile8192 = zelvane::hevcTile(8192, 4096);
  return {
      {"heif-10000-iden-chain.heic", zelvane::idenChain(tile64, 10000)},
      {"heif-grid-19881-tiles-one-payload.heic", zelvane::gridOf(tile64, GridRecipe{141, 141, 64, 64, true})},
      {"heif-62x62-grid-512-tiles-clap-64.heic", zelvane::gridOf(tile512, GridRecipe{62, 62, 512, 512, false, 64, 64})},
      {"heif-4x4-grid-ispe-64-holding-8192x4096.heic", zelvane::gridOf(tile8192, GridRecipe{4, 4, 64, 64, true})},
      {"heif-19000-plain-items.heic", zelvane::plainItems(tile64, 19000)},
      {"png-900-ztxt-of-1MB.png", zelvane::ztxtBombPng(900)},
      {"gif-16x16-then-950KB-of-lzw.gif", zelvane::frameWithLzwTail(950 * 1024)},
      {"arithmetic-2048-400-refinements-1MiB.jpg",
       zelvane::fullColorPaddedTo(zelvane::arithmeticRefinementBomb(2048, 2048, 400), 1 << 20)},
      {"jpeg-in-tiff-arithmetic-5792-96-refinements.tif", zelvane::tiffOfArithmeticRefinements(5792, 96)},
      {"old-style-jpeg-tiff-5792.tif", zelvane::oldStyleJpegTiff(5792)},
  };
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc == 3 ? argv[1] : "";
  if (command == "write") {
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    for (const auto& files : {zelvane::hostileFiles(), costlyFiles()})
      for (const zelvane::HostileFile& file : files) zelvane::writeFile((folder / file.name).string(), file.bytes);
    const std::uint64_t fourGigabytes = std::uint64_t{4} << 30;
    if (!zelvane::writeSparseFile((folder / "zeros-4G").string(), {}, fourGigabytes) ||
        !zelvane::writeSparseFile((folder / "jpeg-start-4G.jpg").string(), {0xFF, 0xD8, 0xFF}, fourGigabytes)) {
      std::perror(argv[2]);
      return 1;
    }
    return 0;
  }
  if (command == "load") {
    const zelvane::Result<zelvane::Picture> picture = zelvane::loadPictureFile(argv[2]);
    if (picture) std::printf("loaded %d x %d\n", picture->width(), picture->height());
    else std::printf("refused (%s): %s\n", kindName(picture.failure().kind), picture.failure().reason.c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: hostile_files write <folder> | hostile_files load <file>\n");
  return 2;
}
