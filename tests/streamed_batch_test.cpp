// The batch writes a JPEG stored upright a band of rows at a time, never
// holding its picture: every kind of JPEG must come out byte for byte as the
// window's Save writes it from the whole picture, whether the rows are
// decoded on a second thread or in turn, and a huge photo must hold little
// memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_file.h"
#include "core/memory_pool.h"
#include "core/spare_cores.h"
#include "formats/picture_file.h"
#include "save/filtered_save.h"
#include "support/child_process.h"
#include "support/exif_builder.h"
#include "support/jpeg_fixtures.h"
#include "support/jpeg_kinds.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One file through the batch, with the run's memory and `cores` processors
// to itself (with one, none is spare for a helper thread).
FileOutcome filterAlone(const std::string& input, const std::string& output, const BatchOptions& options,
                        int cores = 2) {
  MemoryPool memory(std::uint64_t{4} << 30);
  SpareCores spare(cores);
  const Readers readers;
  return filterFile(input, output, options, readers, memory, spare, {});
}

TEST(StreamedBatch, EveryKindOfJpegComesOutAsSaveWritesIt) {
  ScratchFolder folder;
  const FilterSettings keepRed = keepAllBut({ColorClass::Orange, ColorClass::Yellow, ColorClass::Green,
                                             ColorClass::Cyan, ColorClass::Blue, ColorClass::Violet});
  for (const StreamCase& c : streamCases()) {
    const std::string input = folder.file("in.jpg");
    writeFile(input, fileOf(c));
    {
      const Result<std::unique_ptr<JpegRowReader>> reader = openJpegRows(input);
      ASSERT_TRUE(reader.ok() && *reader) << c.name;
      ASSERT_EQ((*reader)->orientation(), 1) << c.name << ": taken the streamed way";
    }
    for (const FilterSettings& settings : {keepRed, pickSettings()}) {
      const Bytes whole = savedWhole(input, folder.file("whole.jpg"), settings);
      ASSERT_FALSE(whole.empty()) << c.name;
      // With a core to decode on, and with none (the rows then made in turn).
      for (const bool coreTaken : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (settings.correction ? ", with a picked color" : "") +
                     (coreTaken ? ", rows in turn" : ", rows ahead"));
        BatchOptions options;
        options.filter = settings;
        options.overwrite = true;
        const FileOutcome outcome = filterAlone(input, folder.file("streamed.jpg"), options, coreTaken ? 1 : 2);
        EXPECT_EQ(outcome.status, FileStatus::Written) << outcome.message;
        EXPECT_EQ(readFile(folder.file("streamed.jpg")), whole);
      }
    }
  }
}

// A sideways photo is made upright whole, as in the window.
TEST(StreamedBatch, ASidewaysPhotoIsTurnedAsSaveTurnsIt) {
  ScratchFolder folder;
  ExifRecipe sideways;
  sideways.orientation = 6;
  StreamCase c{"sideways", {}, buildExif(sideways)};
  c.recipe.width = 300;
  c.recipe.height = 200;
  writeFile(folder.file("in.jpg"), fileOf(c));
  BatchOptions options;
  options.filter = pickSettings();
  const FileOutcome outcome = filterAlone(folder.file("in.jpg"), folder.file("out.jpg"), options);
  ASSERT_EQ(outcome.status, FileStatus::Written) << outcome.message;
  EXPECT_EQ(readFile(folder.file("out.jpg")),
            savedWhole(folder.file("in.jpg"), folder.file("whole.jpg"), options.filter));
}

// A file that fails to decode part way leaves no output and says why, as
// the whole-picture path does.
TEST(StreamedBatch, AJpegThatFailsPartWayLeavesNoFile) {
  ScratchFolder folder;
  JpegRecipe recipe;
  recipe.width = 1030;
  recipe.height = 203;
  Bytes file = makeJpeg(recipe, samplesFor(recipe));
  // A second start-of-frame marker in the middle of the entropy-coded data:
  // libjpeg refuses it once the rows reach it.
  const std::size_t middle = file.size() / 2;
  file.insert(file.begin() + static_cast<long>(middle), {0xFF, 0xC0, 0x00, 0x04, 0x00, 0x00});
  writeFile(folder.file("in.jpg"), file);
  const Result<Picture> whole = loadPictureFile(folder.file("in.jpg"));
  ASSERT_FALSE(whole.ok()) << "libjpeg refuses the second frame";
  BatchOptions options;
  options.filter = pickSettings();
  const FileOutcome outcome = filterAlone(folder.file("in.jpg"), folder.file("out.jpg"), options);
  EXPECT_EQ(outcome.status, FileStatus::Failed);
  EXPECT_EQ(outcome.message, "cannot open " + folder.file("in.jpg") + ": " + whole.failure().reason);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"in.jpg"});
}

// A 100-megapixel photo written through the batch holds a few bands of rows
// and libjpeg's buffers, not its 300 MB picture. Weighed in a child process,
// as the hostile files are.
TEST(StreamedBatch, AHundredMegapixelPhotoHoldsLittleMemory) {
  ScratchFolder folder;
  const std::string input = folder.file("panorama.jpg");
  {
    // Written a row at a time: the test holds no picture either.
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    std::FILE* out = std::fopen(input.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    jpeg_stdio_dest(&info, out);
    info.image_width = 12500;
    info.image_height = 8000;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(info.image_width * 3);
    std::uint32_t seed = 5;
    while (info.next_scanline < info.image_height) {
      for (std::size_t x = 0; x < row.size(); ++x)
        row[x] = static_cast<std::uint8_t>(((x / 3 / 64 + info.next_scanline / 64) * 40 + x % 3 * 80) ^
                                           ((seed = seed * 1103515245u + 12345u) >> 27));
      JSAMPROW pointer = row.data();
      jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
  }
  const long limit = 64 * 1024;  // kilobytes; the picture alone would be 300 MB
  const ChildEnd end = runInChild(
      [&] {
        const long before = statusKilobytes("self", "VmRSS");
        BatchOptions options;
        options.filter = pickSettings();
        const FileOutcome outcome = filterAlone(input, folder.file("out.jpg"), options);
        const long grown = statusKilobytes("self", "VmHWM") - before;
        return std::to_string(static_cast<int>(outcome.status)) + " " + std::to_string(grown) + " " + outcome.message;
      },
      4 * limit);
  ASSERT_TRUE(end.exited) << "killed past " << 4 * limit << " kB";
  int status = -1;
  long grown = -1;
  std::sscanf(end.message.c_str(), "%d %ld", &status, &grown);
  EXPECT_EQ(status, static_cast<int>(FileStatus::Written)) << end.message;
  EXPECT_GT(grown, 0);
  EXPECT_LT(grown, limit) << "kilobytes grown";
  const Result<std::unique_ptr<JpegRowReader>> written = openJpegRows(folder.file("out.jpg"));
  ASSERT_TRUE(written.ok() && *written);
  EXPECT_EQ((*written)->storedSize(), (PictureSize{12500, 8000}));
}

}  // namespace
}  // namespace zelvane
