// Writes small seed files for the fuzzers: BMP files of every layout the
// reader takes, JPEG files of every kind libjpeg writes, and the small files
// that claim huge pictures or many scans.
// Usage: make_seeds <folder>   (creates <folder>/bmp and <folder>/jpeg)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "support/bmp_writer.h"
#include "support/hostile_files.h"

namespace {

using zelvane::Bytes;

// Hostile files longer than this are not written as seeds at all.
constexpr std::size_t kMaxSeedBytes = 65536;  // the fuzzers' -max_len

// The fuzzer a hostile file seeds: ours for BMP and JPEG, Qt's readers else.
const char* seedFamilyOf(const std::string& name) {
  if (name.ends_with(".bmp")) return "bmp";
  if (name.ends_with(".jpg")) return "jpeg";
  // Any other ending goes to the qt folder, which main creates beside bmp and jpeg.
  return "qt";
}

Bytes pattern(std::size_t size, unsigned seed) {
  Bytes b(size);
  // This is a linear congruential step in unsigned arithmetic, wrapping modulo 2^32, and each byte
  // is bits 23 to 30 of the new state. The same size and seed always give the same bytes, so the
  // seeds come out the same on every run.
  for (auto& x : b) x = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 23);
  return b;
}

// A BMP file with a color table of noise as long as the layout asks for.
Bytes bmp(std::uint32_t headerSize, int width, int height, int bits, std::uint32_t compression, std::uint32_t colors,
          const std::vector<std::uint32_t>& masks, Bytes pixels) {
  zelvane::BmpLayout layout;
  layout.headerSize = headerSize;
  layout.width = width;
  layout.height = height;
  layout.bits = static_cast<std::uint16_t>(bits);
  layout.compression = compression;
  layout.colorsUsed = colors;
  layout.masks = masks;
  // Only layouts of 8 bits or fewer get a table. It has colors entries when colors is nonzero,
  // else 2^bits: pal4 with 0 gives 16 entries of 4 bytes, 64 bytes, and 24-bit layouts get none.
  const std::size_t tableEntries = bits <= 8 ? (colors ? colors : 1u << bits) : 0;
  layout.colorTable = pattern(tableEntries * 4, 5);
  layout.pixels = std::move(pixels);
  return zelvane::buildBmp(layout);
}

// Rows are padded to whole 32-bit words. Width 5 at 24 bits is 120 bits, (120 + 31) / 32 = 4
// words, 16 bytes; width 13 at 1 bit gives 1 word, 4 bytes.
std::size_t stride(int width, int bits) { return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4; }

struct JpegKind {
  const char* name;
  int components;
  // input is the color space of the samples handed in, and stored is the one written into the
  // file.
  J_COLOR_SPACE input, stored;
  bool progressive, arithmetic;
  // restart is libjpeg's restart_interval, counted in MCUs; 0 leaves restart markers out.
  unsigned restart;
};

Bytes jpeg(const JpegKind& kind, int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // libjpeg's standard error handler ends the process on a fatal error, so none of the calls below
  // checks for failure.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and grows it as it writes. It is copied into file and then
  // released with std::free.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = kind.components;
  info.in_color_space = kind.input;
  // jpeg_set_defaults reads in_color_space, so it must come after it. jpeg_set_colorspace then
  // replaces the stored space, and the progression script is built afterwards so that it fits the
  // final component count.
  jpeg_set_defaults(&info);
  jpeg_set_colorspace(&info, kind.stored);
  jpeg_set_quality(&info, 75, TRUE);
  if (kind.progressive) jpeg_simple_progression(&info);
  info.arith_code = kind.arithmetic;
  info.restart_interval = kind.restart;
  jpeg_start_compress(&info, TRUE);
  const Bytes samples = pattern(static_cast<std::size_t>(width) * height * kind.components, 9);
  while (info.next_scanline < info.image_height) {
    // jpeg_write_scanlines takes non-const rows, hence the cast. Each call writes one row and
    // advances next_scanline, which selects the next width * components bytes of samples.
    JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + info.next_scanline * width * kind.components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

void save(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <folder>\n");
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::filesystem::create_directories(root / "bmp");
  std::filesystem::create_directories(root / "jpeg");
  std::filesystem::create_directories(root / "qt");

  const Bytes rle8 = {3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 2, 3, 0, 0, 4, 2, 0, 1};
  const Bytes rle4 = {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 2, 1, 0, 3, 0x45, 0, 1};
  // The header sizes are 40, 56, 108 and 124, and compression values 0 to 3 cover the plain, two
  // run-length and bitfield layouts. The 32-bit layouts size their pixels directly, as their rows
  // need no padding.
  const struct {
    const char* name;
    Bytes file;
  } bmps[] = {
      {"rgb24", bmp(40, 5, 3, 24, 0, 0, {}, pattern(stride(5, 24) * 3, 1))},
      {"rgb24-top-down", bmp(40, 5, -3, 24, 0, 0, {}, pattern(stride(5, 24) * 3, 2))},
      {"rgb24-v5", bmp(124, 3, 2, 24, 0, 0, {}, pattern(stride(3, 24) * 2, 3))},
      {"pal8", bmp(40, 7, 3, 8, 0, 16, {}, pattern(stride(7, 8) * 3, 4))},
      {"pal4", bmp(40, 7, 3, 4, 0, 0, {}, pattern(stride(7, 4) * 3, 5))},
      {"pal1", bmp(40, 13, 2, 1, 0, 2, {}, pattern(stride(13, 1) * 2, 6))},
      {"rle8", bmp(40, 4, 3, 8, 1, 4, {}, rle8)},
      {"rle4", bmp(40, 5, 3, 4, 2, 16, {}, rle4)},
      {"rgb555", bmp(40, 3, 2, 16, 0, 0, {}, pattern(stride(3, 16) * 2, 7))},
      {"bitfields565", bmp(40, 3, 2, 16, 3, 0, {0xF800, 0x07E0, 0x001F}, pattern(stride(3, 16) * 2, 8))},
      {"rgba32", bmp(40, 3, 2, 32, 0, 0, {}, pattern(3 * 2 * 4, 9))},
      {"rgbx32", bmp(40, 2, 2, 32, 0, 0, {}, Bytes(16, 0))},
      {"bitfields32", bmp(40, 2, 2, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF}, pattern(16, 10))},
      {"bitfields32-v4", bmp(108, 2, 2, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, pattern(16, 11))},
      {"bitfields32-v3", bmp(56, 2, 2, 32, 3, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, pattern(16, 12))},
  };
  for (const auto& b : bmps) save(root / "bmp" / (std::string(b.name) + ".bmp"), b.file);

  const JpegKind kinds[] = {
      {"baseline", 3, JCS_RGB, JCS_YCbCr, false, false, 0},
      {"progressive", 3, JCS_RGB, JCS_YCbCr, true, false, 0},
      {"arithmetic", 3, JCS_RGB, JCS_YCbCr, false, true, 0},
      {"progressive-arithmetic", 3, JCS_RGB, JCS_YCbCr, true, true, 0},
      {"restart", 3, JCS_RGB, JCS_YCbCr, false, false, 1},
      {"rgb", 3, JCS_RGB, JCS_RGB, false, false, 0},
      {"gray", 1, JCS_GRAYSCALE, JCS_GRAYSCALE, false, false, 0},
      {"gray-progressive", 1, JCS_GRAYSCALE, JCS_GRAYSCALE, true, false, 0},
      {"cmyk", 4, JCS_CMYK, JCS_CMYK, false, false, 0},
      {"ycck", 4, JCS_CMYK, JCS_YCCK, false, false, 0},
      {"two-components", 2, JCS_UNKNOWN, JCS_UNKNOWN, false, false, 0},
  };
  // Every kind is 19 by 13; neither is a multiple of 8, so the last MCU row and column are
  // partial.
  for (const JpegKind& kind : kinds) save(root / "jpeg" / (std::string(kind.name) + ".jpg"), jpeg(kind, 19, 13));
  for (const zelvane::HostileFile& file : zelvane::hostileFiles())
    if (file.bytes.size() <= kMaxSeedBytes) save(root / seedFamilyOf(file.name) / ("hostile-" + file.name), file.bytes);
  // The hostile shapes at a size the fuzzers take: float and 16-bit samples,
  // strips that repeat, four components in progressive scans.
  zelvane::TiffRecipe floating;
  floating.width = floating.height = 64;
  floating.samples = 4;
  floating.bits = 32;
  floating.floating = true;
  // 64 rows at 8 rows per strip give 8 strips. wide copies every other field and then becomes
  // 16-bit integer samples with orientation 6.
  floating.rowsPerStrip = 8;
  zelvane::TiffRecipe wide = floating;
  wide.bits = 16;
  wide.floating = false;
  wide.orientation = 6;
  save(root / "qt" / "hostile-float-rgba-64.tif", zelvane::tiffFile(floating));
  save(root / "qt" / "hostile-rgba16-64-turned.tif", zelvane::tiffFile(wide));
  save(root / "qt" / "hostile-same-strip-64.tif", zelvane::sameStripTiff(64));
  save(root / "qt" / "hostile-rgba16-64.png", zelvane::png16File(64, 64, true));
  save(root / "jpeg" / "hostile-progressive-cmyk-64.jpg", zelvane::jpegClaiming(64, 64, true, 0, 4));
  return 0;
}
