// What a user waits for, on an 18-megapixel photo and on a 3-megapixel one:
// Open (load, fit, hand to the view), Test on the preview, and Save (filter
// the full picture's rows on their way to the encoder, into a JPEG file). The real commands and
// MainWindow run against the recording toolkit and dialogs without a display. Each is timed in turns with the bare
// libjpeg-turbo call on the same bytes, so a busy machine weighs on both alike, and reported as a ratio of wall time
// and of CPU time; each benchmark runs 7 times and reports the median, min and max of every figure.
//
// Peak memory: each open-test-save sequence runs again in a fresh process
// (this program started with --sequence), which reports its ru_maxrss before
// and after, so that nothing the benchmark itself holds is counted; the 18
// MP photo is also opened as a progressive JPEG, the costliest to decode.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "app/commands.h"
#include "app/program_state.h"
#include "bare_jpeg.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/screen.h"
#include "real_photo.h"
#include "support/bmp_writer.h"
#include "support/recording_toolkit.h"
#include "ui/main_window.h"

namespace zelvane {
namespace {

using bench::Clocks;
using bench::decodeBare;
using bench::encodeBare;
using bench::kPhotoSizes;
using bench::makePhotoRaster;
using bench::PhotoSize;
using bench::timeOnce;

constexpr int kPhotoQuality = 90;  // the photo as a camera might write it
constexpr int kSaveQuality = 80;   // what Save writes
constexpr int kRepetitions = 7;

// ---------------------------------------------------------------------------
// The program's surroundings without a display.

// Every file dialog answers `answer`; a message box means the command failed.
class AnsweringDialogs final : public Dialogs {
 public:
  std::string answer;
  int messages = 0;
  std::optional<std::string> chooseFilePath(const FileDialogRequest&) override { return answer; }
  void messageBox(const std::string&, const std::string&, MessageIcon) override { ++messages; }
};

// No command here reads the screen.
class NoScreen final : public Screen {
 public:
  std::optional<ScreenPoint> cursorPosition() override { return std::nullopt; }
  std::optional<PackedColor> pixelColor(ScreenPoint) override { return std::nullopt; }
};

// The program as the event loop holds it: its state, MainWindow and the
// commands. Red and Orange are kept; every other class turns gray on Test and
// Save.
struct Program {
  RecordingToolkit toolkit;
  MainWindow window{toolkit};
  AnsweringDialogs dialogs;
  NoScreen screen;
  PosixFileSystem files;
  ProgramState state;
  const Readers readers;
  Commands commands{state, window, dialogs, screen, files, readers};

  Program() {
    window.build();
    toolkit.tickOnly({KeepRed, KeepOrange});
  }
};

Program& program() {
  static Program running;
  return running;
}

// Lets go of the picture, as at start-up.
void closePicture() {
  Program& p = program();
  p.window.showPreview(nullptr);
  p.state.opened.reset();
  p.state.preview.reset();
}

// ---------------------------------------------------------------------------
// Files.

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in || std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) std::abort();
  std::fclose(in);
  return bytes;
}

// The least a BMP open can do: read the file and turn its rows into ours.
void readBmpBare(const std::string& path, int width, int height) {
  const std::vector<std::uint8_t> file = readFile(path);
  const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  std::unique_ptr<std::uint8_t[]> raster(new std::uint8_t[std::size_t{3} * static_cast<std::size_t>(width) * height]);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = &file[54 + stride * static_cast<std::size_t>(height - 1 - y)];
    std::uint8_t* out = raster.get() + static_cast<std::size_t>(width) * 3 * y;
    for (int x = 0; x < width; ++x, in += 3, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  benchmark::DoNotOptimize(raster.get());
}

// The photo's files, made once per size: the JPEG at quality 90, the same as
// a progressive JPEG, and the 24-bit BMP.
struct PhotoFiles {
  PhotoSize size;
  std::string folder, jpeg, progressive, bmp;
  std::vector<std::uint8_t> jpegBytes;
  std::size_t progressiveSize = 0, bmpSize = 0;
};

std::string benchFolder() {
  static const std::string folder = [] {
    const std::string made =
        (std::filesystem::temp_directory_path() / ("zelvane-e2e-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(made);
    std::atexit([] { std::filesystem::remove_all(benchFolder()); });
    return made;
  }();
  return folder;
}

const PhotoFiles& photoFiles(const PhotoSize& size) {
  static std::deque<PhotoFiles> made;
  for (const PhotoFiles& files : made)
    if (files.size.width == size.width && files.size.height == size.height) return files;
  PhotoFiles& f = made.emplace_back();
  f.size = size;
  f.folder = benchFolder();
  const std::string stem = f.folder + "/photo" + size.name;
  f.jpeg = stem + ".jpg";
  f.progressive = stem + "-progressive.jpg";
  f.bmp = stem + ".bmp";
  const std::vector<std::uint8_t> raster = makePhotoRaster(size);
  for (const std::string* path : {&f.jpeg, &f.progressive}) {
    std::FILE* out = std::fopen(path->c_str(), "wb");
    encodeBare(raster.data(), size.width, size.height, kPhotoQuality, out, path == &f.progressive);
    std::fclose(out);
  }
  f.jpegBytes = readFile(f.jpeg);
  f.progressiveSize = std::filesystem::file_size(f.progressive);
  const std::vector<std::uint8_t> bmp = bmpFileOf(raster.data(), size.width, size.height);
  writeFile(f.bmp, bmp);
  f.bmpSize = bmp.size();
  return f;
}

// ---------------------------------------------------------------------------
// The commands as the event loop runs them.

bool openCommand(const std::string& path, int fullWidth) {
  Program& p = program();
  p.dialogs.answer = path;
  const int messages = p.dialogs.messages;
  p.commands.open();
  const Picture* shown = p.toolkit.preview();
  return p.dialogs.messages == messages && p.state.opened && p.state.preview && shown &&
         shown->sharesPixelsWith(*p.state.preview) && shown->width() < fullWidth;
}

void testCommand() { program().commands.test(); }

// Save needs a free name each time; the file is removed outside the timing.
bool saveCommand(const std::string& path) {
  Program& p = program();
  p.dialogs.answer = path;
  const int messages = p.dialogs.messages;
  p.commands.save();
  return p.dialogs.messages == messages && std::filesystem::exists(path);
}

// ---------------------------------------------------------------------------
// Timing in turns.

void reportPair(benchmark::State& state, const char* bareName, const Clocks& command, const Clocks& bare) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ms"] = 1e3 * command.wall / n;
  state.counters["cpu_ms"] = 1e3 * command.cpu / n;
  state.counters[std::string(bareName) + "_ms"] = 1e3 * bare.wall / n;
  state.counters[std::string(bareName) + "_cpu_ms"] = 1e3 * bare.cpu / n;
  state.counters["ratio"] = command.wall / bare.wall;
  state.counters["ratio_cpu"] = command.cpu / bare.cpu;
  state.counters["faults"] = static_cast<double>(command.faults) / n;
  state.counters[std::string(bareName) + "_faults"] = static_cast<double>(bare.faults) / n;
}

// Open next to the bare decode of the same JPEG bytes.
void openJpegInTurns(benchmark::State& state, const PhotoSize& size) {
  const PhotoFiles& files = photoFiles(size);
  Clocks command, bare;
  for (auto _ : state) {
    closePicture();  // each open starts as the first open of a run does
    const double took = timeOnce(command, [&] {
      if (!openCommand(files.jpeg, size.width)) state.SkipWithError("open failed");
    });
    timeOnce(bare, [&] { decodeBare(files.jpegBytes); });
    state.SetIterationTime(took);
  }
  reportPair(state, "bare_decode", command, bare);
  state.counters["file_MB"] = static_cast<double>(files.jpegBytes.size()) / 1e6;
}

// Open of the 24-bit BMP, next to the least a BMP open can do (read the file,
// swap the rows into ours) and to the bare decode of the same photo as JPEG.
void openBmpInTurns(benchmark::State& state, const PhotoSize& size) {
  const PhotoFiles& files = photoFiles(size);
  Clocks command, bare, decode;
  for (auto _ : state) {
    closePicture();
    const double took = timeOnce(command, [&] {
      if (!openCommand(files.bmp, size.width)) state.SkipWithError("open failed");
    });
    timeOnce(bare, [&] { readBmpBare(files.bmp, size.width, size.height); });
    timeOnce(decode, [&] { decodeBare(files.jpegBytes); });
    state.SetIterationTime(took);
  }
  reportPair(state, "bare_bmp_read", command, bare);
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_decode_ms"] = 1e3 * decode.wall / n;
  state.counters["ratio_to_decode"] = command.wall / decode.wall;
  state.counters["ratio_cpu_to_decode"] = command.cpu / decode.cpu;
  state.counters["file_MB"] = static_cast<double>(files.bmpSize) / 1e6;
}

// Test on the preview of the opened photo (filtering again and again, as
// repeated Tests do).
void testPreview(benchmark::State& state, const PhotoSize& size) {
  if (!openCommand(photoFiles(size).jpeg, size.width)) state.SkipWithError("open failed");
  Clocks command;
  for (auto _ : state) {
    const double took = timeOnce(command, testCommand);
    state.SetIterationTime(took);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ms"] = 1e3 * command.wall / n;
  state.counters["cpu_ms"] = 1e3 * command.cpu / n;
  const std::optional<Picture>& preview = program().state.preview;
  state.counters["preview_px"] = preview ? preview->width() * preview->height() : 0;
}

// Save after opening `path`, next to the bare encode of the opened picture's
// raster (unfiltered: Save filters rows on their way to the encoder) into a
// file of its own.
void saveInTurns(benchmark::State& state, const PhotoSize& size, const std::string& path) {
  const PhotoFiles& files = photoFiles(size);
  if (!openCommand(path, size.width)) state.SkipWithError("open failed");
  const std::string saved = files.folder + "/saved.jpg";
  const std::string bareSaved = files.folder + "/bare.jpg";
  Clocks command, bare, synced;
  // The bare encoder takes the raster: a photo the window holds as its file
  // is decoded for it once, outside the clocks.
  const OpenedPicture& opened = *program().state.opened;
  const Result<Picture> raster =
      opened.whole() ? Result<Picture>(*opened.whole()) : decodeJpeg(opened.file()->bytes.span());
  if (!raster) state.SkipWithError("decode failed");
  for (auto _ : state) {
    std::filesystem::remove(saved);
    const double took = timeOnce(command, [&] {
      if (!saveCommand(saved)) state.SkipWithError("save failed");
    });
    const Picture& picture = *raster;
    timeOnce(bare, [&] {
      std::FILE* out = std::fopen(bareSaved.c_str(), "wb");
      encodeBare(picture.row(0), picture.width(), picture.height(), kSaveQuality, out);
      std::fclose(out);
    });
    // The same, on disk before it is closed, as Save makes sure of its file.
    timeOnce(synced, [&] {
      std::FILE* out = std::fopen(bareSaved.c_str(), "wb");
      encodeBare(picture.row(0), picture.width(), picture.height(), kSaveQuality, out);
      std::fflush(out);
      ::fdatasync(::fileno(out));
      std::fclose(out);
    });
    state.SetIterationTime(took);
  }
  reportPair(state, "bare_encode", command, bare);
  state.counters["bare_synced_ms"] = 1e3 * synced.wall / static_cast<double>(state.iterations());
  state.counters["ratio_to_synced"] = command.wall / synced.wall;
  state.counters["saved_MB"] = static_cast<double>(std::filesystem::file_size(saved)) / 1e6;
  std::filesystem::remove(saved);
  std::filesystem::remove(bareSaved);
}

// ---------------------------------------------------------------------------
// Peak memory of open, Test, Save in a fresh process.

long maxRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The child: prints "<rss before> <peak rss>" in kB, or exits non-zero.
int runSequence(const std::string& input, const std::string& output) {
  program();
  const long before = maxRssKb();
  if (!openCommand(input, std::numeric_limits<int>::max())) return 3;
  testCommand();
  if (!saveCommand(output)) return 4;
  std::printf("%ld %ld\n", before, maxRssKb());
  return 0;
}

std::string selfPath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void peakMemory(benchmark::State& state, const PhotoSize& size, const std::string& input, std::size_t fileBytes) {
  const std::string output = photoFiles(size).folder + "/sequence.jpg";
  long before = 0, peak = 0;
  for (auto _ : state) {
    std::filesystem::remove(output);
    std::string command = "'";
    command.append(selfPath()).append("' --sequence '").append(input).append("' '");
    command.append(output).append("'");
    std::FILE* child = ::popen(command.c_str(), "r");
    if (!child || std::fscanf(child, "%ld %ld", &before, &peak) != 2) state.SkipWithError("no figures");
    if (child && ::pclose(child) != 0) state.SkipWithError("sequence failed");
  }
  std::filesystem::remove(output);
  const double raster = static_cast<double>(size.rasterBytes()) / 1e6;
  const double file = static_cast<double>(fileBytes) / 1e6;
  const double grown = static_cast<double>(peak - before) * 1024 / 1e6;
  state.counters["peak_MB"] = static_cast<double>(peak) * 1024 / 1e6;
  state.counters["start_MB"] = static_cast<double>(before) * 1024 / 1e6;
  state.counters["grown_MB"] = grown;
  state.counters["raster_MB"] = raster;
  state.counters["file_MB"] = file;
  state.counters["grown_per_raster"] = grown / raster;
}

// Median, min and max over the repetitions, and nothing of each single run.
benchmark::internal::Benchmark* repeated(benchmark::internal::Benchmark* b) {
  return b->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

const bool kRegistered = [] {
  for (const PhotoSize& size : kPhotoSizes) {
    const std::string tail = std::string("/") + size.name;
    const int iterations = size.width * size.height > 10'000'000 ? 3 : 10;
    repeated(benchmark::RegisterBenchmark(("BM_OpenJpeg" + tail).c_str(), [size](benchmark::State& s) {
      openJpegInTurns(s, size);
    }))->Iterations(iterations);
    repeated(benchmark::RegisterBenchmark(("BM_OpenBmp" + tail).c_str(), [size](benchmark::State& s) {
      openBmpInTurns(s, size);
    }))->Iterations(iterations);
    repeated(benchmark::RegisterBenchmark(("BM_TestPreview" + tail).c_str(), [size](benchmark::State& s) {
      testPreview(s, size);
    }))->Iterations(100);
    repeated(benchmark::RegisterBenchmark(("BM_SaveAfterJpeg" + tail).c_str(), [size](benchmark::State& s) {
      saveInTurns(s, size, photoFiles(size).jpeg);
    }))->Iterations(iterations);
    repeated(benchmark::RegisterBenchmark(("BM_SaveAfterBmp" + tail).c_str(), [size](benchmark::State& s) {
      saveInTurns(s, size, photoFiles(size).bmp);
    }))->Iterations(iterations);
    benchmark::RegisterBenchmark(
        ("BM_PeakMemoryJpeg" + tail).c_str(),
        [size](benchmark::State& s) { peakMemory(s, size, photoFiles(size).jpeg, photoFiles(size).jpegBytes.size()); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_PeakMemoryProgressiveJpeg" + tail).c_str(),
                                 [size](benchmark::State& s) {
                                   peakMemory(s, size, photoFiles(size).progressive, photoFiles(size).progressiveSize);
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        ("BM_PeakMemoryBmp" + tail).c_str(),
        [size](benchmark::State& s) { peakMemory(s, size, photoFiles(size).bmp, photoFiles(size).bmpSize); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace zelvane

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--sequence") == 0) return zelvane::runSequence(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
