// The batch mode of the real program, run as a script runs it, without a
// display: what it writes for JPEG, BMP and PNG inputs (the bytes of the
// window's Save, the bytes of cjpeg), what it refuses, its messages, exit
// statuses and progress, and Ctrl+C halfway.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/commands.h"
#include "app/program_state.h"
#include "formats/picture_file.h"
#include "formats/readers.h"
#include "program_run.h"
#include "support/child_process.h"
#include "support/exif_builder.h"
#include "support/heif_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/png_writer.h"
#include "support/qt_format_files.h"
#include "support/recording_toolkit.h"
#include "support/scratch_folder.h"
#include "support/scripted_outside.h"
#include "ui/main_window.h"
#include "ui/window_layout.h"

namespace zelvane {
namespace {

using testing_support::ProgramRun;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

constexpr const char* kCjpeg = "/usr/bin/cjpeg";
constexpr const char* kParallel = "/usr/bin/parallel";

// Keep red and orange; the picked (0, 72, 255) grays hues 204 to 242 too.
const Args kFilterArgs = {"--keep", "red,orange", "--pick", "#0048ff"};
constexpr PackedColor kPicked = makeColor(0, 72, 255);

FilterSettings batchSettings() {
  FilterSettings settings =
      keepAllBut({ColorClass::Yellow, ColorClass::Green, ColorClass::Cyan, ColorClass::Blue, ColorClass::Violet});
  settings.correction = true;
  settings.band = {203, 243};
  return settings;
}

// A phone photo: stored sideways with EXIF orientation 6, with an ICC profile.
Bytes phonePhoto() {
  JpegRecipe recipe;
  recipe.width = 96;
  recipe.height = 64;
  recipe.quality = 92;
  ExifRecipe exif;
  exif.orientation = 6;
  recipe.markers.push_back({JPEG_APP0 + 1, buildExif(exif)});
  recipe.iccProfile = Bytes(700, 0x5A);
  return makeJpeg(recipe, rgbBytesOf(blockPixels(recipe.width, recipe.height)));
}

// What the window's Save writes for the file with batchSettings(): the boxes
// ticked, the color picked from the screen, Open, then Save under `target`.
Bytes savedByTheWindow(const std::string& input, const std::string& target) {
  const Readers readers({std::filesystem::path(ZELVANE_BINARY).parent_path().string()});
  RecordingToolkit toolkit;
  MainWindow window(toolkit);
  ScriptedDialogs dialogs;
  ScriptedScreen screen;
  screen.pixels[{0, 0}] = kPicked;
  PosixFileSystem files;
  ProgramState state;
  Commands commands(state, window, dialogs, screen, files, readers);
  toolkit.tickOnly({KeepRed, KeepOrange, CorrectionCheck});
  commands.pickColor();
  dialogs.answers = {input, target};
  commands.open();
  commands.save();
  EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages.front().text;
  return readFile(target);
}

// What cjpeg -quality 80 writes for the pixels.
Bytes cjpegOf(const Pixels& pixels, const ScratchFolder& scratch) {
  const std::string header = "P6\n" + std::to_string(pixels.width) + " " + std::to_string(pixels.height) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  const Bytes rgb = rgbBytesOf(pixels);
  ppm.insert(ppm.end(), rgb.begin(), rgb.end());
  writeFile(scratch.file("pixels.ppm"), ppm);
  const ProgramRun run = testing_support::runProgram(
      kCjpeg, {"-quality", "80", "-outfile", scratch.file("cjpeg.jpg"), scratch.file("pixels.ppm")}, scratch.path());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return readFile(scratch.file("cjpeg.jpg"));
}

// A PNG with an extra chunk right after its header.
Bytes pngWithChunk(const Pixels& pixels, const char* type, const Bytes& body) {
  Bytes png = pngFileOf(rgbBytesOf(pixels).data(), pixels.width, pixels.height);
  Bytes extra;
  putPngChunk(extra, type, body);
  png.insert(png.begin() + 33, extra.begin(), extra.end());  // signature 8, IHDR 25
  return png;
}

// An iCCP chunk whose profile is no zlib stream: the PNG reader warns and
// drops it.
Bytes brokenProfileChunk() { return {'s', 'R', 'G', 'B', 0, 0, 'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'}; }

// A GIF of 2 x 1 pixels with 128 palette entries, so that every LZW code is
// one byte: colors 1 and 2, then the end mark.
Bytes gifFile() {
  Bytes gif{'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0xF6, 0, 0};
  for (int i = 0; i < 128; ++i) gif.insert(gif.end(), {std::uint8_t(i * 2), 40, std::uint8_t(255 - i)});
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0});
  gif.insert(gif.end(), {7, 4, 128, 1, 2, 129, 0});  // minimum code size 7: clear 128, end 129
  gif.push_back(0x3B);
  return gif;
}

class BatchProgram : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  ScratchFolder scratch_;  // the program's own outputs, reference files

  std::string in(const std::string& name) const { return folder_.file("in/" + name); }
  std::string out(const std::string& name) const { return folder_.file("out/" + name); }

  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kCjpeg)) << "scripts/setup installs libjpeg-turbo-progs";
    std::filesystem::create_directories(folder_.file("in"));
  }

  ProgramRun batch(Args args, const Args& files, const std::string& outFolder = "", const Args& environment = {}) {
    Args all = kFilterArgs;
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--out", outFolder.empty() ? folder_.file("out") : outFolder});
    all.insert(all.end(), files.begin(), files.end());
    return testing_support::runProgram(ZELVANE_BINARY, all, scratch_.path(), environment);
  }
  // As batch, with the most memory the program held at once (VmHWM, read
  // while it runs: the kernel's count at its end would include this test's
  // own memory, which the program's start shares until its exec).
  ProgramRun weighedBatch(Args args, const Args& files, const std::string& outFolder, const Args& environment,
                          long& largestKilobytes) {
    Args all = kFilterArgs;
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), {"--out", outFolder});
    all.insert(all.end(), files.begin(), files.end());
    const pid_t pid = testing_support::startProgram(ZELVANE_BINARY, all, scratch_.path(), environment);
    largestKilobytes = 0;
    siginfo_t ended{};
    while (pid > 0 && ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0) {
      largestKilobytes = std::max(largestKilobytes, statusKilobytes(std::to_string(pid), "VmHWM"));
      std::this_thread::sleep_for(1ms);
    }
    return testing_support::finishProgram(pid, scratch_.path());
  }
  std::vector<std::string> namesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(BatchProgram, WritesWhatSaveAndCjpegWriteRefusesTakenNamesAndNamesWhatFailed) {
  const Pixels flowers = blockPixels(208, 144);
  const Pixels leaves = blockPixels(160, 96);
  writeBmpFile(in("flowers.bmp"), flowers);
  writeFile(in("leaves.png"), pngFileOf(rgbBytesOf(leaves).data(), leaves.width, leaves.height));
  writeFile(in("phone.jpg"), phonePhoto());
  writeText(in("notes.jpg"), "shopping list\n");
  writeBmpFile(in("kept.bmp"), flowers);
  std::filesystem::create_directories(folder_.file("out"));
  writeText(out("kept.jpg"), "old");

  const ProgramRun run =
      batch({}, {in("flowers.bmp"), in("notes.jpg"), in("leaves.png"), in("kept.bmp"), in("phone.jpg")});
  EXPECT_EQ(run.exitStatus, 1);
  // One line per file not written, in the order of the files.
  const std::string notesLine = "zelvane: cannot open " + in("notes.jpg") + ": it is not a picture Zelvane reads (";
  const std::string keptLine =
      "zelvane: " + out("kept.jpg") + " exists already; it is kept (--overwrite replaces it)\n";
  EXPECT_EQ(run.err.rfind(notesLine, 0), 0u) << run.err;
  EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), keptLine) << run.err;
  EXPECT_EQ(run.out, "3 written, 1 refused, 1 failed\n");

  EXPECT_EQ(namesIn(folder_.file("out")),
            (std::vector<std::string>{"flowers.jpg", "kept.jpg", "leaves.jpg", "phone.jpg"}));
  EXPECT_EQ(readFile(out("kept.jpg")), (Bytes{'o', 'l', 'd'}));
  const FilterSettings settings = batchSettings();
  EXPECT_EQ(readFile(out("flowers.jpg")), cjpegOf(filtered(flowers, settings), scratch_));
  EXPECT_EQ(readFile(out("leaves.jpg")), cjpegOf(filtered(leaves, settings), scratch_));
  expectDecodesClose(out("flowers.jpg"), filtered(flowers, settings));
  // Upright, its EXIF saying so, its profile kept: byte for byte what Save writes.
  EXPECT_EQ(readFile(out("phone.jpg")), savedByTheWindow(in("phone.jpg"), scratch_.file("saved.jpg")));
}

// HEIC and AVIF files, turned and deeper than 8 bits, with alpha, EXIF, XMP
// and a profile: each output is what the window's Save writes for it.
TEST_F(BatchProgram, WritesWhatSaveWritesForHeicAndAvif) {
  ASSERT_TRUE(std::filesystem::exists(kHeifEnc)) << "scripts/setup installs libheif-examples";
  const Args names = {"deep.heic", "clear.heic", "deeper.avif", "turned.avif", "mirrored.heic"};
  writeFile(in(names[0]), heifEncode(heifSourcePng({40, 24, 16, false}), "-b 10 -q 80", scratch_));
  writeFile(in(names[1]), heifEncode(heifSourcePng({40, 24, 8, true}), "-q 80", scratch_));
  writeFile(in(names[2]), heifEncode(heifSourcePng({40, 24, 16, true}), "-A -b 12 -q 80", scratch_));
  writeFile(in(names[3]), heifWithOrientation({40, 24, 8, true}, 6, true));
  writeFile(in(names[4]), heifWithOrientation({40, 24, 8, false}, 7, false));
  Args files;
  for (const std::string& name : names) files.push_back(in(name));
  const ProgramRun run = batch({"--jobs", "2"}, files);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string output = out(name.substr(0, name.find('.')) + ".jpg");
    EXPECT_EQ(readFile(output), savedByTheWindow(in(name), scratch_.file(name + ".jpg")));
  }
}

// libheif and its codecs cost start-up time and memory: a batch that reads
// no HEIF file never loads them.
TEST_F(BatchProgram, ABatchOfJpegsNeverLoadsLibheif) {
  writeFile(in("phone.jpg"), phonePhoto());
  const std::vector<std::string> command = {"/usr/bin/env", "LD_DEBUG=libs", ZELVANE_BINARY,      "--keep",
                                            "red",          "--out",         folder_.file("out"), in("phone.jpg")};
  const ProgramRun run =
      testing_support::runProgram(command[0], Args(command.begin() + 1, command.end()), scratch_.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("libjpeg"), std::string::npos);  // the loader's report is there
  EXPECT_EQ(run.err.find("libheif"), std::string::npos);
  EXPECT_EQ(run.err.find("zelvane_heif"), std::string::npos);
}

TEST_F(BatchProgram, OverwriteReplacesEarlierOutputsButNeverAnInput) {
  const Pixels flowers = blockPixels(64, 48);
  writeBmpFile(in("flowers.bmp"), flowers);
  std::filesystem::create_directories(folder_.file("out"));
  writeText(out("flowers.jpg"), "old");
  const ProgramRun replaced = batch({"--overwrite"}, {in("flowers.bmp")});
  EXPECT_EQ(replaced.exitStatus, 0) << replaced.err;
  EXPECT_EQ(replaced.err, "");
  EXPECT_EQ(readFile(out("flowers.jpg")), cjpegOf(filtered(flowers, batchSettings()), scratch_));

  // Written into its own folder, a JPEG's output is the photo itself.
  writeFile(in("photo.jpg"), phonePhoto());
  const ProgramRun refused = batch({"--overwrite"}, {in("photo.jpg")}, folder_.file("in"));
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err, "zelvane: " + in("photo.jpg") + " is the input itself; it is kept\n");
  EXPECT_EQ(readFile(in("photo.jpg")), phonePhoto());
}

TEST_F(BatchProgram, JobsChangeNeitherTheBytesNorTheOrderOfMessages) {
  // The first file fails last: its output name holds a folder, which is found
  // only when the finished file is to take the name. Meanwhile the other
  // threads race through the small files, failing or not.
  Args files = {in("big.bmp")};
  writeBmpFile(in("big.bmp"), blockPixels(1600, 1200));
  for (int i = 0; i < 6; ++i) {
    const std::string name = "p" + std::to_string(i);
    if (i % 2 == 0) {
      writeText(in(name + ".bmp"), "not a picture " + name);
      files.push_back(in(name + ".bmp"));
    } else {
      const Pixels pixels = blockPixels(48 + 16 * i, 32);
      writeFile(in(name + ".png"), pngFileOf(rgbBytesOf(pixels).data(), pixels.width, pixels.height));
      files.push_back(in(name + ".png"));
    }
  }
  for (const char* folder : {"one/big.jpg", "three/big.jpg"}) std::filesystem::create_directories(folder_.file(folder));
  const ProgramRun one = batch({"--jobs", "1", "--overwrite"}, files, folder_.file("one"));
  const ProgramRun three = batch({"--jobs", "3", "--overwrite"}, files, folder_.file("three"));
  EXPECT_EQ(one.exitStatus, 1);
  EXPECT_EQ(three.exitStatus, 1);
  EXPECT_EQ(one.out, "3 written, 0 refused, 4 failed\n");
  EXPECT_EQ(three.out, one.out);
  const std::size_t big = three.err.find(folder_.file("three/big.jpg") + ": is a directory");
  const std::size_t p0 = three.err.find(in("p0.bmp")), p2 = three.err.find(in("p2.bmp")),
                    p4 = three.err.find(in("p4.bmp"));
  EXPECT_TRUE(big < p0 && p0 < p2 && p2 < p4 && p4 != std::string::npos) << "in the order of the files:\n" << three.err;
  std::string oneErr = one.err;
  oneErr.replace(oneErr.find(folder_.file("one")), folder_.file("one").size(), folder_.file("three"));
  EXPECT_EQ(three.err, oneErr);
  const std::vector<std::string> written = namesIn(folder_.file("one"));
  ASSERT_EQ(written, (std::vector<std::string>{"big.jpg", "p1.jpg", "p3.jpg", "p5.jpg"}));
  EXPECT_EQ(namesIn(folder_.file("three")), written);
  for (const char* name : {"p1.jpg", "p3.jpg", "p5.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readFile(folder_.file("three/") + name), readFile(folder_.file("one/") + name));
  }
}

// Every format the batch reads, in one run: Qt's readers are loaded for some
// of them and must be unloaded in order at the end. A PNG with a real color
// profile made Qt's plugins free one another's memory at exit.
TEST_F(BatchProgram, AMixOfEveryFormatEndsWithExitStatusZero) {
  const Pixels pixels = blockPixels(160, 112);
  JpegRecipe progressive;
  progressive.width = pixels.width;
  progressive.height = pixels.height;
  progressive.progressive = true;
  progressive.markers.push_back({JPEG_APP0 + 1, buildExif(ExifRecipe{})});
  progressive.iccProfile = Bytes(700, 0x5A);
  JpegRecipe baseline;
  baseline.width = pixels.width;
  baseline.height = pixels.height;
  writeFile(in("baseline.jpg"), makeJpeg(baseline, rgbBytesOf(pixels)));
  writeFile(in("progressive.jpg"), makeJpeg(progressive, rgbBytesOf(pixels)));
  writeFile(in("phone.jpg"), phonePhoto());
  writeBmpFile(in("plain.bmp"), pixels);
  writeFile(in("opaque.png"), pngFileOf(rgbBytesOf(pixels).data(), pixels.width, pixels.height));
  writeFile(in("warned.png"), pngWithChunk(pixels, "iCCP", brokenProfileChunk()));
  writeFile(in("frames.gif"), gifFile());
  struct Written {
    const char* format;
    const char* name;
    Args extra;
  };
  const Written byQt[] = {
      {"png", "profiled.png", {"srgb"}}, {"png", "alpha.png", {"alpha"}}, {"webp", "lossy.webp", {}},
      {"webp", "clear.webp", {"alpha"}}, {"tiff", "scan.tiff", {"srgb"}}, {"tiff", "layer.tif", {"alpha"}},
  };
  for (const Written& w : byQt) {
    Args args = {w.format, in(w.name), "200", "150"};
    args.insert(args.end(), w.extra.begin(), w.extra.end());
    const ProgramRun written = testing_support::runProgram(WRITE_PICTURE, args, scratch_.path());
    ASSERT_EQ(written.exitStatus, 0) << w.name << ": " << written.err;
  }
  const Args files = {in("baseline.jpg"), in("profiled.png"), in("progressive.jpg"), in("plain.bmp"),  in("frames.gif"),
                      in("lossy.webp"),   in("opaque.png"),   in("alpha.png"),       in("warned.png"), in("clear.webp"),
                      in("scan.tiff"),    in("layer.tif"),    in("phone.jpg")};
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const std::string folder = folder_.file(std::string("jobs") + jobs);
    const ProgramRun run = batch({"--jobs", jobs}, files, folder);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.out, std::to_string(files.size()) + " written, 0 refused, 0 failed\n");
    // The PNG reader's warning belongs to its file; the pictures with
    // transparent parts say once each that those are drawn over white.
    const std::string overWhite = ": warning: transparent parts are drawn over white\n";
    EXPECT_EQ(run.err, "zelvane: " + in("alpha.png") + overWhite + "zelvane: " + in("warned.png") +
                           ": warning: its color profile is damaged and is left out\n" +
                           "zelvane: " + in("clear.webp") + overWhite + "zelvane: " + in("layer.tif") + overWhite);
    EXPECT_EQ(namesIn(folder).size(), files.size());
  }
}

// A damaged file is written with what it holds, and said to be damaged: a
// line of its own, a count in the summary, exit status 1. --quiet keeps
// those but drops the readers' warnings.
TEST_F(BatchProgram, DamagedFilesAreWrittenCountedAndSaid) {
  const Pixels pixels = blockPixels(96, 64);
  JpegRecipe recipe;
  recipe.width = pixels.width;
  recipe.height = pixels.height;
  const Bytes jpeg = makeJpeg(recipe, rgbBytesOf(pixels));
  const Bytes bmp = bmpFileOf(rgbBytesOf(pixels).data(), pixels.width, pixels.height);
  const Bytes gif = gifFile();
  std::size_t scan = 2;  // cut halfway through the picture data, after the tables
  while (!(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA)) ++scan;
  writeFile(in("cut.jpg"), Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(scan + (jpeg.size() - scan) / 2)));
  writeFile(in("whole.bmp"), bmp);
  writeFile(in("torn.bmp"), Bytes(bmp.begin(), bmp.begin() + 54 + 10 * 288));
  // Without its end mark, but with its whole frame: a whole picture.
  writeFile(in("short.gif"), Bytes(gif.begin(), gif.end() - 1));
  writeFile(in("warned.png"), pngWithChunk(pixels, "iCCP", brokenProfileChunk()));
  const Args files = {in("cut.jpg"), in("whole.bmp"), in("torn.bmp"), in("short.gif"), in("warned.png")};
  const std::string damaged[] = {
      "zelvane: " + in("cut.jpg") +
          ": damaged: its data ends before the picture does (libjpeg: Premature end of JPEG file)\n",
      "zelvane: " + in("torn.bmp") + ": damaged: its data ends after 10 of 64 rows; the rest is gray\n",
  };
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "--quiet" : "");
    const std::string folder = folder_.file(quiet ? "quiet" : "loud");
    const ProgramRun run = batch(quiet ? Args{"--quiet", "--jobs", "2"} : Args{"--jobs", "2"}, files, folder);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(namesIn(folder),
              (std::vector<std::string>{"cut.jpg", "short.jpg", "torn.jpg", "warned.jpg", "whole.jpg"}));
    std::string expected = damaged[0] + damaged[1];
    if (!quiet) {
      EXPECT_EQ(run.err.substr(0, expected.size()), expected);
      EXPECT_EQ(run.err.substr(expected.size()),
                "zelvane: " + in("warned.png") + ": warning: its color profile is damaged and is left out\n");
      EXPECT_EQ(run.out, "5 written (2 damaged), 0 refused, 0 failed\n");
    } else {
      EXPECT_EQ(run.err, expected);
      EXPECT_EQ(run.out, "");
    }
  }
}

// --jobs 1 and --jobs 2 write the same bytes for pictures large enough to be
// written side by side.
TEST_F(BatchProgram, OneAndTwoJobsWriteTheSameBytes) {
  Args files;
  for (int i = 0; i < 4; ++i) {
    files.push_back(in("p" + std::to_string(i) + ".bmp"));
    writeBmpFile(files.back(), blockPixels(640 + 32 * i, 480));
  }
  ASSERT_EQ(batch({"--jobs", "1"}, files, folder_.file("one")).exitStatus, 0);
  ASSERT_EQ(batch({"--jobs", "2"}, files, folder_.file("two")).exitStatus, 0);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "p" + std::to_string(i) + ".jpg";
    SCOPED_TRACE(name);
    const Bytes bytes = readFile(folder_.file("one/" + name));
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(readFile(folder_.file("two/" + name)), bytes);
  }
}

// The program holds no Qt: a batch loads none of its libraries, whatever the
// formats of its files (the dynamic loader says what it loads when
// LD_DEBUG=files, in the program and in the processes it decodes in).
TEST_F(BatchProgram, NoBatchLoadsQtWhateverItsFormats) {
  const Pixels pixels = blockPixels(64, 48);
  writeBmpFile(in("b.bmp"), pixels);
  writeFile(in("p.png"), pngFileOf(rgbBytesOf(pixels).data(), pixels.width, pixels.height));
  TiffRecipe tiff;
  tiff.width = 64;
  tiff.height = 48;
  writeFile(in("t.tif"), tiffFile(tiff));
  JpegRecipe recipe;
  recipe.width = pixels.width;
  recipe.height = pixels.height;
  writeFile(in("j.jpg"), makeJpeg(recipe, rgbBytesOf(pixels)));
  writeFile(in("h.heic"), heifEncode(heifSourcePng({40, 24, 8, false}), "-q 50", scratch_));
  ::setenv("LD_DEBUG", "files", 1);
  const ProgramRun run = batch({}, {in("j.jpg"), in("b.bmp"), in("p.png"), in("t.tif"), in("h.heic")});
  ::unsetenv("LD_DEBUG");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_NE(run.err.find("file=libjpeg"), std::string::npos) << "the loader's own words: " << run.err;
  EXPECT_NE(run.err.find("file=libheif"), std::string::npos) << "the HEIF reader was loaded: " << run.err;
  EXPECT_EQ(run.err.find("libQt6"), std::string::npos) << run.err;
}

TEST_F(BatchProgram, TwoInputsForOneOutputNameWriteNothing) {
  std::filesystem::create_directories(folder_.file("in/a"));
  writeBmpFile(in("a/photo.bmp"), blockPixels(32, 32));
  writeBmpFile(in("photo.bmp"), blockPixels(32, 32));
  writeBmpFile(in("other.bmp"), blockPixels(32, 32));
  const ProgramRun run = batch({}, {in("other.bmp"), in("a/photo.bmp"), in("photo.bmp")});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "zelvane: " + in("a/photo.bmp") + " and " + in("photo.bmp") + " would both be written as " +
                         out("photo.jpg") + "; nothing was written (see zelvane --help)\n");
  EXPECT_FALSE(std::filesystem::exists(folder_.file("out")));
}

TEST_F(BatchProgram, UsageErrorsExitWithTwoAndOneLine) {
  const std::pair<Args, std::string> cases[] = {
      {{"--keep", "red,purple", "--out", "o", "x.jpg"},
       "unknown class 'purple' in --keep (red, orange, yellow, green, cyan, blue, violet, none, all)"},
      {{"--keep", "red", "--pick", "300,0,0", "--out", "o", "x.jpg"},
       "bad color '300,0,0' for --pick (use #RRGGBB or R,G,B with values 0 to 255)"},
      {{"--keep", "red", "x.jpg"}, "--out is missing: say which folder to write to"},
      {{"--keep", "red", "--out", "o"}, "no files to filter"},
      {{"--keep", "all", "--quality", "101", "--out", "o", "x.jpg"},
       "bad quality '101' for --quality (a whole number from 1 to 100)"},
  };
  for (const auto& [args, problem] : cases) {
    SCOPED_TRACE(problem);
    const ProgramRun run = testing_support::runProgram(ZELVANE_BINARY, args, scratch_.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "zelvane: " + problem + " (see zelvane --help)\n");
    EXPECT_EQ(run.out, "");
  }
  // A batch whose --keep was forgotten is told so, naming the option given.
  const std::pair<Args, std::string> withoutKeep[] = {{{"--out", "o", "x.jpg"}, "--out"},
                                                      {{"x.jpg", "--jobs=2", "--out", "o"}, "--jobs"}};
  for (const auto& [args, option] : withoutKeep) {
    const ProgramRun run = testing_support::runProgram(ZELVANE_BINARY, args, scratch_.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err,
              "zelvane: " + option + " needs --keep (the classes that keep their color); see zelvane --help\n");
    EXPECT_FALSE(std::filesystem::exists(scratch_.file("o")));
  }
}

// For BMP files (held whole) and JPEG files (written a band of rows at a
// time, the photo never held whole).
TEST_F(BatchProgram, CtrlCHalfwayKeepsFinishedFilesAndLeavesNoPartialOne) {
  for (const std::string kind : {"bmp", "jpg"}) {
    SCOPED_TRACE(kind);
    Args files;
    for (int i = 0; i < 12; ++i) {
      files.push_back(in("p" + std::to_string(i) + "." + kind));
      const Pixels pixels = blockPixels(1200 + 16 * i, 900);
      if (kind == "bmp") {
        writeBmpFile(files.back(), pixels);
      } else {
        JpegRecipe recipe;
        recipe.width = pixels.width;
        recipe.height = pixels.height;
        recipe.quality = 90;
        writeFile(files.back(), makeJpeg(recipe, rgbBytesOf(pixels)));
      }
    }
    const std::string whole = folder_.file("whole-" + kind), out = folder_.file("out-" + kind);
    const ProgramRun all = batch({"--jobs", "2"}, files, whole);
    ASSERT_EQ(all.exitStatus, 0) << all.err;

    Args args = kFilterArgs;
    args.insert(args.end(), {"--jobs", "1", "--out", out});
    args.insert(args.end(), files.begin(), files.end());
    const pid_t pid = testing_support::startProgram(ZELVANE_BINARY, args, scratch_.path());
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!std::filesystem::exists(out + "/p0.jpg") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    ::kill(pid, SIGINT);
    const ProgramRun stopped = testing_support::finishProgram(pid, scratch_.path());
    EXPECT_EQ(stopped.exitStatus, 128 + SIGINT) << "signal " << stopped.signal;
    EXPECT_NE(stopped.err.find("zelvane: stopped; the files finished before are kept\n"), std::string::npos)
        << stopped.err;

    const std::vector<std::string> left = namesIn(out);
    ASSERT_FALSE(left.empty());
    EXPECT_LT(left.size(), files.size()) << "the run was not stopped halfway";
    EXPECT_NE(stopped.out.find(std::to_string(left.size()) + " written, 0 refused, 0 failed, "), std::string::npos)
        << stopped.out;
    for (const std::string& name : left) {
      SCOPED_TRACE(name);
      EXPECT_EQ(readFile(out + "/" + name), readFile(whole + "/" + name)) << "a complete file";
    }
  }
}

TEST_F(BatchProgram, ProgressShowsOnlyOnATerminalAndNotWithQuiet) {
  Args files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(in("p" + std::to_string(i) + ".bmp"));
    writeBmpFile(files.back(), blockPixels(64, 64));
  }
  Args args = kFilterArgs;
  args.insert(args.end(), {"--out", folder_.file("out")});
  args.insert(args.end(), files.begin(), files.end());
  const ProgramRun onTerminal = testing_support::runProgramOnTerminal(ZELVANE_BINARY, args, scratch_.path());
  EXPECT_EQ(onTerminal.exitStatus, 0);
  EXPECT_NE(onTerminal.err.find("3/3 files"), std::string::npos) << onTerminal.err;
  EXPECT_NE(onTerminal.err.find("MP/s"), std::string::npos) << onTerminal.err;
  EXPECT_EQ(onTerminal.out, "3 written, 0 refused, 0 failed\n");

  args.insert(args.begin(), {"--quiet", "--overwrite"});
  const ProgramRun quiet = testing_support::runProgramOnTerminal(ZELVANE_BINARY, args, scratch_.path());
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, "");

  args.erase(args.begin());  // not quiet, but not on a terminal
  const ProgramRun notOnTerminal = testing_support::runProgram(ZELVANE_BINARY, args, scratch_.path());
  EXPECT_EQ(notOnTerminal.exitStatus, 0);
  EXPECT_EQ(notOnTerminal.err, "");
  EXPECT_EQ(notOnTerminal.out, "3 written, 0 refused, 0 failed\n");
}

// A terminal's screen as the bytes written to it leave it: "\r" returns to
// the first column, "\n" goes down a line, ESC [ K clears to the line's end,
// ESC [ J to the screen's end, and a character written past the last column
// wraps onto a new line. A reflowing terminal (VTE, kitty, tmux) that is
// narrowed wraps its lines again at the new width, the cursor keeping its
// place in its line's text.
struct Screen {
  std::vector<std::string> lines{""};
  std::vector<bool> wrapped{false};  // the row goes on in the next one
  std::size_t row = 0, column = 0;
  int wraps = 0;

  void write(const std::string& bytes, std::size_t columns) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\r') {
        column = 0;
      } else if (c == '\n') {
        newLine();
      } else if (c == '\033' && bytes.compare(i, 3, "\033[K") == 0) {
        lines[row].resize(std::min(lines[row].size(), column));
        wrapped[row] = false;
        i += 2;
      } else if (c == '\033' && bytes.compare(i, 3, "\033[J") == 0) {
        lines[row].resize(std::min(lines[row].size(), column));
        wrapped[row] = false;
        lines.resize(row + 1);
        wrapped.resize(row + 1);
        i += 2;
      } else {
        if (column == columns) {
          ++wraps;
          wrapped[row] = true;
          newLine();
        }
        if (lines[row].size() <= column) lines[row].resize(column + 1, ' ');
        lines[row][column++] = c;
      }
    }
  }
  void newLine() {
    column = 0;
    if (++row == lines.size()) {
      lines.emplace_back();
      wrapped.push_back(false);
    }
  }
  void reflow(std::size_t columns) {
    std::vector<std::string> texts;
    std::size_t cursorLine = 0, cursorAt = 0;
    for (std::size_t r = 0; r < lines.size(); ++r) {
      const bool continues = r > 0 && wrapped[r - 1];
      if (!continues) texts.emplace_back();
      if (r == row) cursorLine = texts.size() - 1, cursorAt = texts.back().size() + column;
      texts.back() += lines[r];
    }
    lines.clear();
    wrapped.clear();
    for (std::size_t t = 0; t < texts.size(); ++t) {
      const std::size_t first = lines.size();
      for (std::size_t at = 0; at == 0 || at < texts[t].size(); at += columns) {
        lines.push_back(texts[t].substr(at, columns));
        wrapped.push_back(at + columns < texts[t].size());
      }
      if (t == cursorLine) {
        row = first + std::min(cursorAt / columns, lines.size() - 1 - first);
        column = cursorAt - (row - first) * columns;
      }
    }
  }
  std::vector<std::string> nonEmptyLines() const {
    std::vector<std::string> left;
    for (const std::string& line : lines)
      if (!line.empty()) left.push_back(line);
    return left;
  }
};

// The progress line is fitted to the terminal's width, and to its new width
// after a resize: it never wraps, so "\r" always returns to its start and
// the screen keeps no stacked copies of it. Messages in between are whole
// lines of their own.
TEST_F(BatchProgram, ProgressFitsANarrowTerminalAndLeavesNoStackedLines) {
  Args files;
  for (int i = 0; i < 8; ++i) {
    files.push_back(in("p" + std::to_string(i) + ".bmp"));
    writeBmpFile(files.back(), blockPixels(900, 600));
  }
  writeText(in("n.bmp"), "not a picture");
  files.insert(files.begin() + 3, in("n.bmp"));
  Args args = kFilterArgs;
  args.insert(args.end(), {"--jobs", "1", "--out", folder_.file("out")});
  args.insert(args.end(), files.begin(), files.end());
  struct Width {
    int columns, resizedTo;
    bool reflows;  // the terminal wraps its lines again when narrowed
  };
  const Width widths[] = {{40, 0, false}, {60, 25, false}, {10, 0, false}, {70, 25, true}, {60, 8, true}};
  for (const auto& [columns, resizedTo, reflows] : widths) {
    SCOPED_TRACE(std::to_string(columns) + " columns, then " + std::to_string(resizedTo) +
                 (reflows ? ", reflowing" : ""));
    std::filesystem::remove_all(folder_.file("out"));
    std::size_t resizedAt = std::string::npos;
    const ProgramRun run =
        testing_support::runProgramOnTerminal(ZELVANE_BINARY, args, scratch_.path(), {columns, resizedTo}, &resizedAt);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "8 written, 0 refused, 1 failed\n");
    // Each stretch of progress, from "\r" to the next, within the width then.
    const std::string message = "zelvane: cannot open " + in("n.bmp");
    Screen screen;
    bool reflowed = false;
    std::size_t progressLines = 0;
    for (std::size_t at = 0; at < run.err.size();) {
      const std::size_t end = std::min(run.err.find('\r', at + 1), run.err.size());
      const std::size_t width =
          at >= resizedAt ? static_cast<std::size_t>(resizedTo) : static_cast<std::size_t>(columns);
      std::string piece = run.err.substr(at, end - at);
      if (reflows && at >= resizedAt && !reflowed) {
        screen.reflow(width);
        reflowed = true;
      }
      screen.write(piece, width);
      for (const std::string control : {"\r", "\033[K", "\033[J", "\n"})
        if (piece.rfind(control, 0) == 0) piece.erase(0, control.size());
      if (piece.empty() || piece.rfind(message, 0) == 0) {
        at = end;
        continue;
      }
      ++progressLines;
      EXPECT_LT(piece.size(), width) << piece;
      at = end;
    }
    EXPECT_GT(progressLines, 2u) << run.err;
    // The message, once, and otherwise an empty screen.
    const std::vector<std::string> left = screen.nonEmptyLines();
    std::string joined;
    for (const std::string& line : left) joined += line;
    EXPECT_EQ(joined.rfind(message, 0), 0u) << joined;
    EXPECT_EQ(joined.find("files"), std::string::npos) << joined;
    EXPECT_EQ(joined.find(" left"), std::string::npos) << joined;
    if (!reflows) {
      EXPECT_EQ(screen.wraps, static_cast<int>(left.size()) - 1) << "only the message wraps";
    }
  }
}

// Ctrl+C typed on the terminal: the terminal echoes "^C" where its cursor
// is, on the progress line, and the run stops. What stays on the screen is
// the line that says so, with no "^C" and no piece of the progress line.
TEST_F(BatchProgram, CtrlCOnTheTerminalLeavesNoStrayLine) {
  Args args = kFilterArgs;
  args.insert(args.end(), {"--jobs", "1", "--out", folder_.file("out")});
  for (int i = 0; i < 24; ++i) {
    args.push_back(in("p" + std::to_string(i) + ".bmp"));
    writeBmpFile(args.back(), blockPixels(1600, 1200));
  }
  testing_support::TerminalWidth terminal;
  terminal.columns = 60;
  terminal.typeCtrlC = true;
  const ProgramRun run = testing_support::runProgramOnTerminal(ZELVANE_BINARY, args, scratch_.path(), terminal);
  EXPECT_EQ(run.exitStatus, 128 + SIGINT) << "signal " << run.signal << "\n" << run.err;
  EXPECT_NE(run.err.find("^C"), std::string::npos) << "the terminal echoed no ^C:\n" << run.err;
  EXPECT_NE(run.out.find(" not done (stopped)"), std::string::npos) << run.out;
  Screen screen;
  screen.write(run.err, 60);
  EXPECT_EQ(screen.nonEmptyLines(), std::vector<std::string>{"zelvane: stopped; the files finished before are kept"})
      << run.err;
}

// --files-from reads the names as the run goes, after those on the command
// line: one run, one summary, messages in the list's order. With --null any
// name works, blanks, new lines and leading dashes included; a later name
// whose output an earlier one took is refused.
TEST_F(BatchProgram, FilesFromAListOfAnyNames) {
  const std::vector<std::string> names = {"with blank.bmp", "new\nline.bmp", "-dash.bmp",  "--keep.bmp",
                                          "notes.bmp",      "a/twin.bmp",    "b/twin.bmp", "last.bmp"};
  std::filesystem::create_directories(in("a"));
  std::filesystem::create_directories(in("b"));
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "notes.bmp") writeText(in(names[i]), "not a picture");
    else writeBmpFile(in(names[i]), blockPixels(64 + 16 * static_cast<int>(i), 48));
    list += in(names[i]) + '\0';
  }
  writeText(folder_.file("list"), list);
  writeBmpFile(in("given.bmp"), blockPixels(32, 32));

  const ProgramRun run = batch({"--jobs", "3", "--files-from", folder_.file("list"), "--null"}, {in("given.bmp")});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "7 written, 1 refused, 1 failed\n");
  const std::string notes = "zelvane: cannot open " + in("notes.bmp") + ": ";
  const std::string twin = "zelvane: " + in("b/twin.bmp") + " would be written as " + out("twin.jpg") +
                           ", as an earlier file was; it is skipped\n";
  EXPECT_EQ(run.err.rfind(notes, 0), 0u) << run.err;
  EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), twin);
  EXPECT_EQ(namesIn(folder_.file("out")), (std::vector<std::string>{"--keep.jpg", "-dash.jpg", "given.jpg", "last.jpg",
                                                                    "new\nline.jpg", "twin.jpg", "with blank.jpg"}));
  EXPECT_EQ(readFile(out("new\nline.jpg")), cjpegOf(filtered(blockPixels(80, 48), batchSettings()), scratch_));

  // From standard input, a name a line, names relative to the folder: a
  // name that starts with dashes is still a name.
  const std::string command = "cd '" + folder_.file("in") + "' && '" + ZELVANE_BINARY +
                              "' --keep red,orange --pick 0,72,255 --out '" + folder_.file("piped") +
                              "' --files-from - < '" + folder_.file("lines") + "'";
  writeText(folder_.file("lines"), "with blank.bmp\n\n-dash.bmp\n--keep.bmp");
  const ProgramRun piped = testing_support::runProgram("/bin/sh", {"-c", command}, scratch_.path());
  EXPECT_EQ(piped.exitStatus, 0) << piped.err;
  EXPECT_EQ(piped.out, "3 written, 0 refused, 0 failed\n");
  EXPECT_EQ(namesIn(folder_.file("piped")), (std::vector<std::string>{"--keep.jpg", "-dash.jpg", "with blank.jpg"}));

  const ProgramRun missing = batch({"--files-from", folder_.file("no-list")}, {});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.err, "zelvane: cannot read the list " + folder_.file("no-list") +
                             ": no such file or directory; nothing was written\n");
}

// The files in progress share one memory budget (--memory): more files than
// fit in it at once are all written, a few at a time, and the run's memory
// stays within the budget. Only a file that would not fit even alone is too
// large.
TEST_F(BatchProgram, FilesInProgressShareOneMemoryBudget) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's shadow memory swells what the program holds";
#endif
  // Freed memory is given back at once, as without the sanitizer, so that
  // the peak is what the program held.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const Args returnFreed = {"ASAN_OPTIONS=" + std::string(sanitizer ? sanitizer : "") + ":quarantine_size_mb=0"};
  writeBmpFile(in("tiny.bmp"), blockPixels(16, 16));
  long tinyPeak = 0, peak = 0;
  const ProgramRun tiny =
      weighedBatch({"--jobs", "6", "--memory", "40M"}, {in("tiny.bmp")}, folder_.file("tiny"), returnFreed, tinyPeak);
  ASSERT_EQ(tiny.exitStatus, 0) << tiny.err;

  // Each needs its file and its raster, 2 x 13 MB: one at a time fits in 40 MB.
  Args files;
  for (int i = 0; i < 8; ++i) {
    files.push_back(in("p" + std::to_string(i) + ".bmp"));
    writeBmpFile(files.back(), blockPixels(2400 + 16 * i, 1800));
  }
  const ProgramRun run =
      weighedBatch({"--jobs", "6", "--memory", "40M"}, files, folder_.file("out"), returnFreed, peak);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "8 written, 0 refused, 0 failed\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(namesIn(folder_.file("out")).size(), files.size());
  // 40 MB and what the sanitizer's shadow adds to it (an eighth); six files
  // at once take 160 MB, and even those that happen to overlap on two
  // processors, without the budget, 75 MB.
  ASSERT_GT(tinyPeak, 0);
  EXPECT_LT(peak - tinyPeak, 45 * 1024) << "peak " << peak << " kB, alone " << tinyPeak;

  writeBmpFile(in("huge.bmp"), blockPixels(4000, 3000));  // 2 x 36 MB
  const ProgramRun huge = batch({"--memory", "40M"}, {in("huge.bmp")}, folder_.file("huge"));
  EXPECT_EQ(huge.exitStatus, 1);
  // Both figures: what it needs (its file and its raster, 2 x 34.3 MB), what
  // the run may use.
  EXPECT_EQ(huge.err, "zelvane: cannot open " + in("huge.bmp") +
                          ": it is too large: it needs 69 MB, the run may use 40 MB (--memory)\n");
}

// A batch spread by GNU parallel (here over the local machine only, "-S :")
// writes what one run writes. The command passes through a shell again, where
// "#0048ff" would start a comment: the color is given as R,G,B.
TEST_F(BatchProgram, GnuParallelSpreadsABatchWithTheSameResult) {
  ASSERT_TRUE(std::filesystem::exists(kParallel)) << "scripts/setup installs parallel";
  Args files;
  for (int i = 0; i < 5; ++i) {
    files.push_back(in("p" + std::to_string(i) + ".bmp"));
    writeBmpFile(files.back(), blockPixels(64 + 16 * i, 48));
  }
  ASSERT_EQ(batch({"--quiet"}, files, folder_.file("one")).exitStatus, 0);
  std::string command = std::string(kParallel) + " --will-cite -S : -N 2 '" + ZELVANE_BINARY +
                        "' --keep red,orange --pick 0,72,255 --quiet --out '" + folder_.file("spread") + "' :::";
  for (const std::string& file : files) command += " '" + file + "'";
  const ProgramRun spread = testing_support::runProgram("/bin/sh", {"-c", command}, scratch_.path());
  EXPECT_EQ(spread.exitStatus, 0) << spread.err;
  ASSERT_EQ(namesIn(folder_.file("spread")), namesIn(folder_.file("one")));
  for (const std::string& name : namesIn(folder_.file("one"))) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readFile(folder_.file("spread/" + name)), readFile(folder_.file("one/" + name)));
  }
}

}  // namespace
}  // namespace zelvane
