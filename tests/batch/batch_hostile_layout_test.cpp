// Small files whose layout once cost a run dearly, through the real
// program's batch: a HEIC that is a grid of grids sharing one tile (libheif
// waited for ever on its threads), a grid whose places are all one tile, and
// a JPEG XL picture of three layers (its decode was weighed as one frame,
// and libjxl aborted at its child's memory limit). Each ends as its line or
// its written file, within 3 s of processor time and 600 MB.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/hostile_heif.h"
#include "support/jxl_fixtures.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using testing_support::ProgramRun;

struct LayoutCase {
  const char* name;
  const char* fileName;
  std::vector<std::uint8_t> file;
  std::string said;  // the file's line after "cannot open NAME: ", or "" when it is written
};

std::vector<LayoutCase> layoutCases() {
  const CodedTile tile = hevcTile(512, 512);
  GridRecipe oneTileEverywhere{4, 4, 512, 512};
  oneTileEverywhere.oneTile = true;
  return {
      {"a 2 x 2 grid of 4 x 4 grids of one 512 x 512 tile", "grid-of-grids.heic", gridOfGrids(tile, {2, 2, 4, 4, 512}),
       "it is a HEIF layout Zelvane does not read (a grid whose tiles are grids)"},
      {"a 4 x 4 grid whose places are all one tile", "one-tile.heic", gridOf(tile, oneTileEverywhere),
       "its tile 2 fills more than one place of its grids"},
      {"a 2000 x 2000 JPEG XL of three layers of no duration", "layers.jxl", layeredJxl({}), ""},
  };
}

TEST(BatchHostileLayout, EachEndsAsItsLineOrItsFileWithinItsLimits) {
#ifdef ZELVANE_RELEASE_PROGRAM
  // The limits are those of the program as it ships: the sanitizers of the
  // test build multiply its time and memory.
  const std::string program = ZELVANE_RELEASE_PROGRAM;
  const bool limitsHold = true;
#else
  const std::string program = ZELVANE_BINARY;
  const bool limitsHold = false;
#endif
  for (const LayoutCase& c : layoutCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty()) << "the file was not made";
    EXPECT_LT(c.file.size(), 100000u) << "a small file";
    ScratchFolder folder, scratch;
    const std::string in = folder.file(c.fileName);
    std::ofstream(in, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
    const ProgramRun run =
        testing_support::runProgram(program, {"--keep", "red", "--out", folder.file("out"), in}, scratch.path());
    const std::string written = folder.file("out") + "/" + std::filesystem::path(c.fileName).stem().string() + ".jpg";
    if (c.said.empty()) {
      EXPECT_EQ(run.exitStatus, 0) << "signal " << run.signal << "\n" << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(std::filesystem::exists(written));
    } else {
      EXPECT_EQ(run.exitStatus, 1) << "signal " << run.signal << "\n" << run.err;
      EXPECT_EQ(run.err, "zelvane: cannot open " + in + ": " + c.said + "\n");
      EXPECT_FALSE(std::filesystem::exists(written));
    }
    if (limitsHold) {
      EXPECT_LE(run.cpuSeconds, 3.0);
      EXPECT_LE(run.largestKilobytes, 600 * 1024);
    }
  }
}

}  // namespace
}  // namespace zelvane
