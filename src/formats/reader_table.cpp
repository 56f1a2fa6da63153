#include "formats/reader_table.h"

#include "codec/bmp_reader.h"
#include "codec/gif_reader.h"
#include "codec/heif_brands.h"
#include "codec/heif_preread.h"
#include "codec/jpeg_decoder.h"
#include "codec/jxl_signature.h"
#include "codec/png_reader.h"
#include "codec/tiff_reader.h"
#include "codec/webp_reader.h"

namespace zelvane {
namespace {

constexpr ModulePlace kBuiltIn{};
constexpr ModulePlace kHeifModule{"zelvane_heif.so", "zelvane_heif_module"};
constexpr ModulePlace kJxlModule{"zelvane_jxl.so", "zelvane_jxl_module"};

Result<Picture> decodeJpegBytes(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  return decodeJpeg(bytes, budget);
}
Result<Picture> readBmpBytes(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  return readBmp(bytes, budget);
}

// Our own readers run in process: the BMP reader checks every offset against
// the file, and libjpeg-turbo is fuzzed with our use of it and streams rows.
// The other libraries decode contained, each allowed about six to nine
// times the processor time it takes for a photo: `bench/decode_rates.sh`
// (12 and 24 MP photos, release build, one decode in process) measured, in
// ms a megapixel (the larger of the two sizes' figures), PNG 26, TIFF 22
// (none), 35 (LZW), 27 (deflate), 24 (JPEG), WebP 19 (lossy) and 39
// (lossless), GIF 20, HEIC 144, AVIF 86, JPEG XL 100.
constexpr ReaderRow kRows[] = {
    {"BMP", "*.bmp", "image/bmp", looksLikeBmp, nullptr, readBmpBytes, kBuiltIn, Containment::InProcess, false, 0},
    {"JPEG", "*.jpg *.jpeg", "image/jpeg", looksLikeJpeg, nullptr, decodeJpegBytes, kBuiltIn, Containment::InProcess,
     true, 0},
    {"PNG", "*.png", "image/png", looksLikePng, readPngHeader, decodePng, kBuiltIn, Containment::Contained, false, 200},
    {"GIF", "*.gif", "image/gif", looksLikeGif, readGifHeader, decodeGif, kBuiltIn, Containment::Contained, false, 150},
    {"WebP", "*.webp", "image/webp", looksLikeWebp, readWebpHeader, decodeWebp, kBuiltIn, Containment::Contained, false,
     250},
    {"TIFF", "*.tif *.tiff", "image/tiff", looksLikeTiff, readTiffHeader, decodeTiff, kBuiltIn, Containment::Contained,
     false, 300},
    {"HEIC", "*.heic *.heif", "image/heic image/heif", looksLikeHeic, readHeifHeader, nullptr, kHeifModule,
     Containment::Contained, false, 1000},
    {"AVIF", "*.avif", "image/avif", looksLikeAvif, readHeifHeader, nullptr, kHeifModule, Containment::Contained, false,
     600},
    {"JPEG XL", "*.jxl", "image/jxl", looksLikeJxl, nullptr, nullptr, kJxlModule, Containment::Contained, false, 800},
};

}  // namespace

std::span<const ReaderRow> readerTable() { return kRows; }

}  // namespace zelvane
