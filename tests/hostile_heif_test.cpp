// HEIF files written box by box as a hostile sender would: each is refused by
// our own pre-read with its reason before libheif sees it, alone and through
// the HEIF module in a child process whose memory is measured; real files and
// hand-made grids of real tiles pass it and open, weighed by what their
// decoders make.
#include <gtest/gtest.h>

#include <string>

#include "codec/heif_preread.h"
#include "formats/picture_file.h"
#include "formats/readers.h"
#include "support/heif_fixtures.h"
#include "support/hostile_heif.h"
#include "support/load_in_child.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

constexpr long kMegabyte = 1024;  // in kilobytes
constexpr int kTooLarge = static_cast<int>(FailureKind::TooLarge);
constexpr int kDamaged = static_cast<int>(FailureKind::Damaged);
constexpr int kUnsupported = static_cast<int>(FailureKind::UnsupportedLayout);

struct HostileHeifCase {
  std::string name;
  HeifFile file;
  int kind;
  std::string said;  // part of the reason; "" for a file the budget refuses, by its memory or its pixels
  // Through the module the budget weighs the file first: a claim too large
  // is said so before a fault of the same file.
  std::string loadSaid = said;
};

// The rows of the hostile-files table for HEIF, and their smaller cousins
// that each reach one rule alone.
std::vector<HostileHeifCase> makeHostileHeifCases() {
  const CodedTile tile64 = hevcTile(64, 64);
  const CodedTile tile512 = hevcTile(512, 512);
  const CodedTile tile1024 = hevcTile(1024, 1024);
  const CodedTile tile8192 = hevcTile(8192, 4096);
  GridRecipe shared19881{141, 141, 64, 64, true};
  GridRecipe shared900{30, 30, 64, 64, true};
  GridRecipe cropped3844{62, 62, 512, 512, false, 64, 64};
  GridRecipe cropped256{16, 16, 1024, 1024, false, 64, 64};
  GridRecipe lyingIspe{4, 4, 64, 64, true};
  GridRecipe oneTile{4, 4, 64, 64};
  oneTile.oneTile = true;
  return {
      {"10,000 iden items in a chain", idenChain(tile64, 10000), kTooLarge, "it has 10001 items"},
      {"20 iden items in a chain", idenChain(tile64, 20), kDamaged, "nest more than 8 deep"},
      {"3 iden items in a loop", idenChain(tile64, 3, true), kDamaged, "refer to one another in a loop"},
      {"a grid of 19,881 tiles at one 25-byte payload", gridOf(tile64, shared19881), kTooLarge, "it has 19882 items"},
      {"a grid of 900 tiles at one payload", gridOf(tile64, shared900), kDamaged,
       "more than 16 of its items share one piece of coded data"},
      {"a 62 x 62 grid of 512 x 512 tiles cropped to 64 x 64", gridOf(tile512, cropped3844), kTooLarge,
       "its grid has 3844 tiles"},
      {"a 4 x 4 grid whose tiles say 64 x 64 but hold 8192 x 4096", gridOf(tile8192, lyingIspe), kDamaged,
       "a coded picture of 8192 x 4096 where its header says 64 x 64", "it is too large"},
      {"19,000 plain items", plainItems(tile64, 19000), kTooLarge, "it has 19000 items"},
      {"a grid of grids sharing one tile", gridOfGrids(tile64, {}), kUnsupported, "a grid whose tiles are grids"},
      {"a grid of 16 places, all one tile", gridOf(tile64, oneTile), kDamaged,
       "its tile 2 fills more than one place of its grids"},
      // Within every count, but 2^28 pixels of tiles in 50 KB: refused by
      // the budget from the tiles, not weighed as its 64 x 64 crop.
      {"a 16 x 16 grid of 1024 x 1024 tiles cropped to 64 x 64", gridOf(tile1024, cropped256), kTooLarge, ""},
  };
}

// Made once for the tests of this file: x265 codes the 8192 x 4096 tile in
// seconds.
const std::vector<HostileHeifCase>& hostileHeifCases() {
  static const std::vector<HostileHeifCase> cases = makeHostileHeifCases();
  return cases;
}

TEST(HostileHeif, EachIsRefusedByThePreReadWithItsReason) {
  for (const HostileHeifCase& c : hostileHeifCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.file.size(), 1000000u) << "a small file, under 1 MB";
    const Result<PictureHeader> header = readHeifHeader(c.file);
    if (c.said.empty()) {
      // The header is read; what it weighs is what the budget refuses.
      ASSERT_TRUE(header.ok()) << header.failure().reason;
      EXPECT_EQ(header->size, (PictureSize{16384, 16384}));
      EXPECT_GE(header->peakBytes, (std::uint64_t{1} << 28) * 11);
      continue;
    }
    ASSERT_FALSE(header.ok());
    EXPECT_EQ(static_cast<int>(header.failure().kind), c.kind);
    EXPECT_NE(header.failure().reason.find(c.said), std::string::npos) << header.failure().reason;
  }
}

// Through the program's path (the file read, the HEIF module, libheif) in a
// child: no crash, the reason, and far less than 600 MB.
TEST(HostileHeif, EachLoadThroughTheModuleEndsWithItsReasonInLittleMemory) {
  const Readers heif{{ZELVANE_MODULE_DIR}};
  ScratchFolder folder;
  // A real file opened first loads the module and its libraries, which are
  // not the hostile file's cost.
  const HeifFile warmUp = gridOf(hevcTile(64, 64), GridRecipe{});
  writeFile(folder.file("warm-up.heic"), warmUp);
  for (const HostileHeifCase& c : hostileHeifCases()) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file("hostile.heic");
    writeFile(path, c.file);
    const LoadEnd load = loadInChild([&] { return loadPictureFile(path, heif); },
                                     [&] {
                                       const Result<Picture> picture =
                                           loadPictureFile(folder.file("warm-up.heic"), heif);
                                       return picture ? std::string() : picture.failure().reason;
                                     });
    ASSERT_NE(load.kind, -2) << "the load was killed or crashed";
    EXPECT_EQ(load.kind, c.loadSaid == "it is too large" ? kTooLarge : c.kind) << load.said;
    EXPECT_NE(load.said.find(c.loadSaid), std::string::npos) << load.said;
    EXPECT_LE(load.grownKilobytes, 64 * kMegabyte);
  }
}

// Grids as encoders write them (distinct tiles, the canvas a crop of them),
// files of every kind heif-enc writes: they pass the pre-read, weighed by
// what their decoders make, and open at their size.
TEST(HeifPreRead, RealFilesAndGridsPassAndOpen) {
  const Readers heif{{ZELVANE_MODULE_DIR}};
  ScratchFolder scratch;
  const CodedTile tile64 = hevcTile(64, 64);
  struct Case {
    const char* name;
    HeifFile file;
    PictureSize header;
    bool alpha;
    int bits;
    std::uint64_t decodedPixels;  // at the least
    std::uint64_t paddedPixels;   // at the most: x265 codes a small picture in 64 x 64 blocks
    PictureSize opened;
  };
  const Case cases[] = {
      {"a 2 x 2 grid of 64 x 64 tiles",
       gridOf(tile64, GridRecipe{}),
       {128, 128},
       false,
       8,
       4 * 64 * 64,
       4 * 64 * 64,
       {128, 128}},
      {"a 3 x 2 grid cropped to 150 x 100",
       gridOf(tile64, GridRecipe{2, 3, 64, 64, false, 150, 100}),
       {192, 128},
       false,
       8,
       6 * 64 * 64,
       6 * 64 * 64,
       {150, 100}},
      {"HEIC 8-bit",
       heifEncode(heifSourcePng({24, 16, 8, false}), "-q 90", scratch),
       {24, 16},
       false,
       8,
       24 * 16,
       64 * 64,
       {24, 16}},
      {"HEIC 10-bit with alpha",
       heifEncode(heifSourcePng({24, 16, 16, true}), "-b 10 -q 90", scratch),
       {24, 16},
       true,
       10,
       2 * 24 * 16,
       2 * 64 * 64,
       {24, 16}},
      {"AVIF 8-bit with alpha",
       heifEncode(heifSourcePng({24, 16, 8, true}), "-A -q 90", scratch),
       {24, 16},
       true,
       8,
       2 * 24 * 16,
       2 * 24 * 16,
       {24, 16}},
      {"AVIF 12-bit with alpha",
       heifEncode(heifSourcePng({24, 16, 16, true}), "-A -b 12 -q 90", scratch),
       {24, 16},
       true,
       12,
       2 * 24 * 16,
       2 * 24 * 16,
       {24, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const Result<HeifWeight> weight = preReadHeif(c.file);
    ASSERT_TRUE(weight.ok()) << weight.failure().reason;
    EXPECT_FALSE(weight->fault) << weight->fault->reason;
    EXPECT_EQ(weight->header.size, c.header);
    EXPECT_EQ(weight->header.alpha, c.alpha);
    EXPECT_EQ(weight->header.bitsPerSample, c.bits);
    EXPECT_GE(weight->decodedPixels, c.decodedPixels);
    EXPECT_LE(weight->decodedPixels, c.paddedPixels);
    EXPECT_GE(weight->header.peakBytes,
              weight->decodedPixels * (libheifBytesPerPixel(c.bits) + (c.alpha ? 4 : 3)) + c.file.size());
    writeFile(scratch.file("real.heic"), c.file);
    const Result<Picture> picture = loadPictureFile(scratch.file("real.heic"), heif);
    ASSERT_TRUE(picture.ok()) << picture.failure().reason;
    EXPECT_EQ(picture->size(), c.opened);
  }
}

// libheif's own reasons reach nobody raw: one line, no trailing new line,
// none of its decoders' "Unknown error".
TEST(HeifPreRead, LibheifReasonsAreOneLineInOurWords) {
  const Readers heif{{ZELVANE_MODULE_DIR}};
  ScratchFolder scratch;
  const CodedTile tile64 = hevcTile(64, 64);
  CodedTile noise = tile64;
  for (std::size_t i = 8; i < noise.data.size(); ++i) noise.data[i] = static_cast<std::uint8_t>(i * 151);
  HeifFile cut = gridOf(tile64, GridRecipe{});
  cut.resize(cut.size() - 30);
  const HeifFile files[] = {gridOf(noise, GridRecipe{}), cut,
                            heifEncode(heifSourcePng({64, 48, 8, false}), "-q 50", scratch)};
  int refused = 0;
  for (const HeifFile& file : files) {
    for (std::size_t at : {file.size() / 2, file.size() - 40}) {
      HeifFile broken = file;
      for (std::size_t i = at; i < std::min(broken.size(), at + 24); ++i) broken[i] ^= 0x5A;
      writeFile(scratch.file("broken.heic"), broken);
      const Result<Picture> picture = loadPictureFile(scratch.file("broken.heic"), heif);
      if (picture) continue;
      ++refused;
      const std::string& reason = picture.failure().reason;
      SCOPED_TRACE(reason);
      EXPECT_EQ(reason.find('\n'), std::string::npos);
      EXPECT_EQ(reason.find("Unknown error"), std::string::npos);
      EXPECT_EQ(reason.find("Unspecified"), std::string::npos);
      EXPECT_FALSE(reason.empty());
      EXPECT_NE(reason.back(), ' ');
    }
  }
  EXPECT_GT(refused, 0) << "some broken files are refused";
}

}  // namespace
}  // namespace zelvane
