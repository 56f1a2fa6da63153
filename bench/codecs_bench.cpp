// Decoding and saving an 18-megapixel picture through our codecs, next to bare
// libjpeg-turbo calls on the same bytes in the same run, plus the decode of a
// 24-bit BMP of that size and the resample to a preview.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bare_jpeg.h"
#include "codec/jpeg_decoder.h"
#include "core/picture.h"
#include "core/resample.h"
#include "formats/picture_file.h"
#include "save/jpeg_encoder.h"
#include "support/bmp_writer.h"

namespace zelvane {
namespace {

using bench::Clocks;
using bench::decodeBare;
using bench::encodeBare;
using bench::timeOnce;

constexpr int kWidth = 5640;  // 18 megapixels, 16:9
constexpr int kHeight = 3172;
constexpr int kQuality = 80;  // what Save uses

// A photo-like picture: smooth gradients with a little noise, so that JPEG
// sizes and speeds are those of real photographs rather than of flat areas.
const Picture& bigPicture() {
  static const Picture picture = [] {
    Picture image = Picture::make(kWidth, kHeight, PixelFormat::Rgb).value();
    std::uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* p = image.writableRow(y);
      for (int x = 0; x < kWidth; ++x, p += 3) {
        seed = seed * 1664525u + 1013904223u;
        const int noise = static_cast<int>(seed >> 28) - 8;
        p[0] = static_cast<std::uint8_t>(std::clamp(x * 255 / kWidth + noise, 0, 255));
        p[1] = static_cast<std::uint8_t>(std::clamp(y * 255 / kHeight + noise, 0, 255));
        p[2] = static_cast<std::uint8_t>(std::clamp(((x ^ y) & 255) / 2 + 64 + noise, 0, 255));
      }
    }
    return image;
  }();
  return picture;
}

std::string outputPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

const std::vector<std::uint8_t>& bigJpeg() {
  static const std::vector<std::uint8_t> bytes = [] {
    const std::string path = outputPath("zelvane-bench-source.jpg");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    encodeBare(bigPicture().row(0), kWidth, kHeight, kQuality, file);
    std::fclose(file);
    std::vector<std::uint8_t> data(std::filesystem::file_size(path));
    file = std::fopen(path.c_str(), "rb");
    if (std::fread(data.data(), 1, data.size(), file) != data.size()) std::abort();
    std::fclose(file);
    std::remove(path.c_str());
    return data;
  }();
  return bytes;
}

void BM_DecodeJpegOurs(benchmark::State& state) {
  const auto& bytes = bigJpeg();
  for (auto _ : state) {
    Result<Picture> picture = decodeJpeg(bytes);
    if (!picture) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture);
  }
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}

void BM_DecodeJpegBare(benchmark::State& state) {
  const auto& bytes = bigJpeg();
  for (auto _ : state) decodeBare(bytes);
}

void BM_EncodeJpegOurs(benchmark::State& state) {
  const Picture& picture = bigPicture();
  const std::string path = outputPath("zelvane-bench-ours.jpg");
  for (auto _ : state) {
    if (!writeJpegFile(path, picture, kQuality, {}, ExistingName::Replace).ok()) state.SkipWithError("save failed");
  }
  std::remove(path.c_str());
}

void BM_EncodeJpegBare(benchmark::State& state) {
  const Picture& picture = bigPicture();
  const std::string path = outputPath("zelvane-bench-bare.jpg");
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    encodeBare(picture.row(0), picture.width(), picture.height(), kQuality, file);
    std::fclose(file);
  }
  std::remove(path.c_str());
}

// The same file written the way our encoder writes it (synced to disk before
// it is renamed into place), so that the cost of the sync shows on its own.
void BM_EncodeJpegBareSynced(benchmark::State& state) {
  const Picture& picture = bigPicture();
  const std::string path = outputPath("zelvane-bench-bare-synced.jpg");
  for (auto _ : state) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    encodeBare(picture.row(0), picture.width(), picture.height(), kQuality, file);
    std::fflush(file);
    fdatasync(fileno(file));
    std::fclose(file);
  }
  std::remove(path.c_str());
}

// Our calls and the bare ones are taken in turns; reports wall and CPU time of
// each and the ratios ours / bare.
void reportPair(benchmark::State& state, const Clocks& ours, const Clocks& bare) {
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1e3 * ours.wall / n;
  state.counters["bare_ms"] = 1e3 * bare.wall / n;
  state.counters["ours_cpu_ms"] = 1e3 * ours.cpu / n;
  state.counters["bare_cpu_ms"] = 1e3 * bare.cpu / n;
  state.counters["ratio_wall"] = ours.wall / bare.wall;
  state.counters["ratio_cpu"] = ours.cpu / bare.cpu;
}

void BM_DecodeJpegInTurns(benchmark::State& state) {
  const auto& bytes = bigJpeg();
  Clocks ours, bare;
  for (auto _ : state) {
    const double took = timeOnce(ours, [&] {
      // The picture is freed on the way out, as the bare side frees its raster.
      if (!decodeJpeg(bytes)) state.SkipWithError("decode failed");
    });
    timeOnce(bare, [&] { decodeBare(bytes); });
    state.SetIterationTime(took);  // the Time column is ours
  }
  reportPair(state, ours, bare);
}

void BM_EncodeJpegInTurns(benchmark::State& state) {
  const Picture& picture = bigPicture();
  const std::string oursPath = outputPath("zelvane-bench-turns-ours.jpg");
  const std::string barePath = outputPath("zelvane-bench-turns-bare.jpg");
  Clocks ours, bare;
  for (auto _ : state) {
    const double took = timeOnce(ours, [&] {
      if (!writeJpegFile(oursPath, picture, kQuality, {}, ExistingName::Replace).ok())
        state.SkipWithError("save failed");
    });
    timeOnce(bare, [&] {
      std::FILE* file = std::fopen(barePath.c_str(), "wb");
      encodeBare(picture.row(0), picture.width(), picture.height(), kQuality, file);
      std::fclose(file);
    });
    state.SetIterationTime(took);  // the Time column is ours
  }
  reportPair(state, ours, bare);
  std::remove(oursPath.c_str());
  std::remove(barePath.c_str());
}

// Recognition and the BMP reader, as an open of a BMP file runs them.
void BM_DecodeBmp24(benchmark::State& state) {
  const std::vector<std::uint8_t> file = bmpFileOf(bigPicture().row(0), kWidth, kHeight);
  for (auto _ : state) {
    Result<Picture> picture = decodePicture(file);
    if (!picture) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(picture);
  }
}

void BM_ResampleToPreview(benchmark::State& state) {
  const Picture& picture = bigPicture();
  for (auto _ : state) {
    Result<Picture> preview = resample(picture, {524, 295});
    if (!preview || preview->width() != 524) state.SkipWithError("resample failed");
    benchmark::DoNotOptimize(preview);
  }
}

BENCHMARK(BM_DecodeJpegOurs)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_DecodeJpegBare)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_EncodeJpegOurs)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_EncodeJpegBare)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_EncodeJpegBareSynced)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();
BENCHMARK(BM_DecodeJpegInTurns)->Iterations(20)->UseManualTime();
BENCHMARK(BM_EncodeJpegInTurns)->Iterations(20)->UseManualTime();
BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ResampleToPreview)->Unit(benchmark::kMillisecond)->MinTime(3)->UseRealTime();

}  // namespace
}  // namespace zelvane
