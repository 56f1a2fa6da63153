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
// The other libraries decode contained.
constexpr ReaderRow kRows[] = {
    {"BMP", "*.bmp", "image/bmp", looksLikeBmp, nullptr, readBmpBytes, kBuiltIn, Containment::InProcess, false},
    {"JPEG", "*.jpg *.jpeg", "image/jpeg", looksLikeJpeg, nullptr, decodeJpegBytes, kBuiltIn, Containment::InProcess,
     true},
    {"PNG", "*.png", "image/png", looksLikePng, readPngHeader, decodePng, kBuiltIn, Containment::Contained, false},
    {"GIF", "*.gif", "image/gif", looksLikeGif, readGifHeader, decodeGif, kBuiltIn, Containment::Contained, false},
    {"WebP", "*.webp", "image/webp", looksLikeWebp, readWebpHeader, decodeWebp, kBuiltIn, Containment::Contained,
     false},
    {"TIFF", "*.tif *.tiff", "image/tiff", looksLikeTiff, readTiffHeader, decodeTiff, kBuiltIn, Containment::Contained,
     false},
    {"HEIC", "*.heic *.heif", "image/heic image/heif", looksLikeHeic, readHeifHeader, nullptr, kHeifModule,
     Containment::Contained, false},
    {"AVIF", "*.avif", "image/avif", looksLikeAvif, readHeifHeader, nullptr, kHeifModule, Containment::Contained,
     false},
    {"JPEG XL", "*.jxl", "image/jxl", looksLikeJxl, nullptr, nullptr, kJxlModule, Containment::Contained, false},
};

}  // namespace

std::span<const ReaderRow> readerTable() { return kRows; }

}  // namespace zelvane
