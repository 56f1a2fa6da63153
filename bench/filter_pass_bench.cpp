// Speed of the filter pass on a full-size photo (5640 x 3172, about 18
// megapixels) whose pixels run through every 24-bit color in turn, so that
// every hue, saturation and value occurs. Rates are per CPU second of the one
// thread that runs the pass, so that time spent waiting for a shared core does
// not count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "color/filter_pass.h"
#include "color/filter_rows.h"
#include "color/filter_tables.h"
#include "core/picture.h"
#include "real_photo.h"

namespace zelvane {
namespace {

constexpr int kWidth = 5640;
constexpr int kHeight = 3172;

// The picture before any pass, kept aside so that every run starts from it.
std::vector<std::uint8_t> everyColorInTurn(int bytesPerPixel) {
  const std::size_t count = static_cast<std::size_t>(kWidth) * kHeight;
  std::vector<std::uint8_t> bytes(count * bytesPerPixel);
  std::uint8_t* p = bytes.data();
  for (std::size_t i = 0; i < count; ++i, p += bytesPerPixel) {
    const std::uint32_t color = static_cast<std::uint32_t>(i) & 0xFFFFFFu;
    p[0] = static_cast<std::uint8_t>(color);
    p[1] = static_cast<std::uint8_t>(color >> 8);
    p[2] = static_cast<std::uint8_t>(color >> 16);
    if (bytesPerPixel == 4) p[3] = static_cast<std::uint8_t>(i * 7);
  }
  return bytes;
}

// Pixels of unrelated colors side by side, as in grain and fine texture: no
// run of equal outcomes helps the processor guess the next one.
std::vector<std::uint8_t> noise(int bytesPerPixel) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight * bytesPerPixel);
  std::uint32_t seed = 12345;
  for (std::uint8_t& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

FilterSettings allDroppedWithCorrection() {
  FilterSettings settings;  // no class kept
  settings.correction = true;
  settings.band = {203, 243};
  return settings;
}

// A typical choice: keep the warm colors, drop the rest, correct a band of
// blues.
FilterSettings someKeptWithCorrection() {
  FilterSettings settings;
  settings.keep[static_cast<int>(ColorClass::Red)] = true;
  settings.keep[static_cast<int>(ColorClass::Orange)] = true;
  settings.keep[static_cast<int>(ColorClass::Yellow)] = true;
  settings.keep[static_cast<int>(ColorClass::Blue)] = true;
  settings.correction = true;
  settings.band = {203, 243};
  return settings;
}

void runPass(benchmark::State& state, int depth, const FilterSettings& settings,
             std::vector<std::uint8_t> (*picture)(int) = everyColorInTurn) {
  const std::vector<std::uint8_t> original = picture(depth / 8);
  Result<Picture> image = Picture::make(kWidth, kHeight, depth == 32 ? PixelFormat::Rgba : PixelFormat::Rgb);
  if (!image) {
    state.SkipWithError("cannot make the picture");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(image->writableRow(0), original.data(), original.size());
    state.ResumeTiming();
    applyFilter(*image, settings);
    benchmark::ClobberMemory();
  }
  const double megapixels = static_cast<double>(kWidth) * kHeight / 1e6;
  state.counters["Mpx"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kWidth) * kHeight);
}

void BM_FilterAllDropped24(benchmark::State& state) { runPass(state, 24, allDroppedWithCorrection()); }
void BM_FilterAllDropped32(benchmark::State& state) { runPass(state, 32, allDroppedWithCorrection()); }
void BM_FilterSomeKept24(benchmark::State& state) { runPass(state, 24, someKeptWithCorrection()); }
void BM_FilterSomeKept32(benchmark::State& state) { runPass(state, 32, someKeptWithCorrection()); }

void BM_FilterSomeKeptNoise24(benchmark::State& state) { runPass(state, 24, someKeptWithCorrection(), noise); }
void BM_FilterSomeKeptNoise32(benchmark::State& state) { runPass(state, 32, someKeptWithCorrection(), noise); }

// The preview (at most 380 x 295): here the work each pass does before the
// first pixel shows.
void BM_FilterPreview24(benchmark::State& state) {
  Picture image = Picture::make(380, 295, PixelFormat::Rgb).value();
  std::vector<std::uint8_t> original(image.byteCount());
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<std::uint8_t>(i * 7);
  const FilterSettings settings = someKeptWithCorrection();
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(image.writableRow(0), original.data(), original.size());
    state.ResumeTiming();
    applyFilter(image, settings);
    benchmark::ClobberMemory();
  }
}

// The same picture through each path of the pass (prepared as applyFilter
// prepares it), so that the paths can be set side by side. `make` gives the
// picture's bytes at 3 or 4 bytes a pixel, `width` pixels a row.
void runPath(benchmark::State& state, FilterPath path, int depth, const FilterSettings& settings,
             const std::function<std::vector<std::uint8_t>(int)>& make, int width) {
  if (!filterPathAvailable(path)) {
    state.SkipWithError((std::string("this processor has no ") + filterPathName(path)).c_str());
    return;
  }
  const int bytesPerPixel = depth / 8;
  const std::vector<std::uint8_t> original = make(bytesPerPixel);
  const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
  const int height = static_cast<int>(original.size() / stride);
  std::vector<std::uint8_t> pixels(original.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(pixels.data(), original.data(), original.size());
    state.ResumeTiming();
    filterRows(path, pixels.data(), stride, width, height, bytesPerPixel, settings);
    benchmark::ClobberMemory();
  }
  const double megapixels = static_cast<double>(width) * height / 1e6;
  state.counters["Mpx"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// The benchmarks' photo with an alpha byte added for 32-bit pictures.
std::vector<std::uint8_t> photoAt(const bench::PhotoSize& size, int bytesPerPixel) {
  const std::vector<std::uint8_t> rgb = bench::makePhotoRaster(size);
  if (bytesPerPixel == 3) return rgb;
  std::vector<std::uint8_t> rgba;
  rgba.reserve(rgb.size() / 3 * 4);
  for (std::size_t i = 0; i < rgb.size(); i += 3)
    rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], static_cast<std::uint8_t>(i * 7)});
  return rgba;
}

const bool kPathsRegistered = [] {
  struct Source {
    std::string name;
    std::function<std::vector<std::uint8_t>(int)> make;
    int width;
  };
  std::vector<Source> sources = {{"EveryColor", everyColorInTurn, kWidth}, {"Noise", noise, kWidth}};
  for (const bench::PhotoSize& size : bench::kPhotoSizes)
    sources.push_back({std::string("Photo") + size.name, [size](int bpp) { return photoAt(size, bpp); }, size.width});
  for (const Source& source : sources) {
    for (int depth : {24, 32}) {
      for (FilterPath path : kAllFilterPaths) {
        const std::string name =
            std::string("BM_FilterPath/") + filterPathName(path) + "/" + source.name + "/" + std::to_string(depth);
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
          runPath(state, path, depth, someKeptWithCorrection(), source.make, source.width);
        })->Unit(benchmark::kMillisecond);
      }
    }
  }
  return true;
}();

BENCHMARK(BM_FilterAllDropped24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAllDropped32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSomeKept24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSomeKept32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSomeKeptNoise24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterSomeKeptNoise32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterPreview24)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelvane
