// No library that decodes contained runs in the program itself: with a shim
// that ends the process at the first call into libspng, libtiff, giflib,
// libwebp, libheif or libjxl made outside a decoder child, a batch of a file
// of every format of the table, and the window's open path over the same
// files, still read every one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/reader_table.h"
#include "program_run.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using testing_support::ProgramRun;

// A file of each format of the table, made by each format's own tool from
// one picture: name, and the command that writes it from in.ppm or in.png.
struct FormatFile {
  const char* format;  // the table's name
  const char* name;
  const char* command;
};
constexpr FormatFile kFiles[] = {
    {"BMP", "bmp.bmp", "ppmtobmp in.ppm > bmp.bmp"},
    {"JPEG", "jpeg.jpg", "cjpeg in.ppm > jpeg.jpg"},
    {"PNG", "png.png", "pnmtopng in.ppm > png.png"},
    {"GIF", "gif.gif", "ppmquant 256 in.ppm | ppmtogif > gif.gif"},
    {"WebP", "webp.webp", "cwebp -quiet in.png -o webp.webp"},
    {"TIFF", "tiff.tif", "pnmtotiff -lzw in.ppm > tiff.tif"},
    {"HEIC", "heic.heic", "heif-enc -q 50 in.png -o heic.heic"},
    {"AVIF", "avif.avif", "heif-enc -A -q 50 in.png -o avif.avif"},
    {"JPEG XL", "jxl.jxl", "cjxl --quiet in.png jxl.jxl"},
};

class ContainedLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 48 x 32 gradient, every hue across it.
    std::string ppm = "P3 48 32 255\n";
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x)
        ppm += std::to_string(x * 5) + " " + std::to_string(255 - y * 7) + " " + std::to_string((x * y) % 256) + "\n";
    const std::string source = folder_.file("in.ppm");
    std::FILE* out = std::fopen(source.c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fputs(ppm.c_str(), out);
    std::fclose(out);
    ASSERT_EQ(std::system(("cd '" + folder_.path() + "' && pnmtopng in.ppm > in.png").c_str()), 0);
    for (const FormatFile& file : kFiles) {
      const std::string command = "cd '" + folder_.path() + "' && { " + file.command + "; } 2>/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      files_.push_back(folder_.file(file.name));
    }
  }

  static std::vector<std::string> guarded() {
    return {"LD_PRELOAD=" ZELVANE_LIBRARY_GUARD, "ASAN_OPTIONS=verify_asan_link_order=0"};
  }

  ScratchFolder folder_;
  std::vector<std::string> files_;
};

TEST_F(ContainedLibraries, TheFilesCoverTheTable) {
  ASSERT_EQ(std::size(kFiles), readerTable().size());
  for (std::size_t i = 0; i < readerTable().size(); ++i) EXPECT_STREQ(kFiles[i].format, readerTable()[i].name);
}

TEST_F(ContainedLibraries, BatchCallsThemOnlyInItsChildren) {
  std::vector<std::string> args = {"--keep", "red", "--out", folder_.file("out")};
  args.insert(args.end(), files_.begin(), files_.end());
  const ProgramRun run = testing_support::runProgram(ZELVANE_BINARY, args, folder_.path(), guarded());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err.find("zelvane-test:"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, std::to_string(files_.size()) + " written, 0 refused, 0 failed\n") << run.err;
}

TEST_F(ContainedLibraries, WindowOpenPathCallsThemOnlyInItsChildren) {
  std::vector<std::string> args = {ZELVANE_BINARY};
  args.insert(args.end(), files_.begin(), files_.end());
  const ProgramRun run = testing_support::runProgram(ZELVANE_OPEN_PROBE, args, folder_.path(), guarded());
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.err.find("zelvane-test:"), std::string::npos) << run.err;
  for (const std::string& file : files_) EXPECT_NE(run.out.find(file + ": 48 x 32\n"), std::string::npos) << run.out;
}

// The shim is no paper guard: the same reads in process end at its first call.
TEST_F(ContainedLibraries, ShimCatchesACallInTheProgram) {
  const ProgramRun run = testing_support::runProgram(ZELVANE_OPEN_PROBE, {"--in-process", folder_.file("png.png")},
                                                     folder_.path(), guarded());
  EXPECT_NE(run.exitStatus, 0);
  EXPECT_NE(run.err.find("zelvane-test: called in the program itself: spng_ctx_new"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace zelvane
