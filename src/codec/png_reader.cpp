// libspng reads the file through a stream that shows it the file without
// the chunks walked out beforehand (codec/png_chunks.h), and decodes a row at
// a time into a row of its own, which is converted into ours and put where it
// belongs upright. libspng prints nothing; its error codes become our
// reasons here.
#include "codec/png_reader.h"

#include <spng.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/exif_orientation.h"
#include "codec/png_chunks.h"
#include "core/orientation.h"
#include "core/working_memory.h"

namespace zelvane {
namespace {

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What libspng may keep of the ancillary chunks it is still shown (sPLT,
// unknown chunks are dropped): a chunk, and all of them together.
constexpr std::size_t kChunkLimit = std::size_t{1} << 20;
constexpr std::size_t kChunkCacheLimit = std::size_t{4} << 20;
// libspng's own state besides its rows: its context, its read buffer in
// stream mode (8 KB) and zlib's inflate state and 32 KB window.
constexpr std::uint64_t kLibspngFixedBytes = std::uint64_t{64} * 1024;

// The Adam7 passes: where each starts and how far apart its pixels lie.
constexpr int kPassXStart[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassXStep[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kPassYStart[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kPassYStep[7] = {8, 8, 8, 4, 4, 2, 2};

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// The shown runs of the file, read in order by libspng.
struct ShownBytes {
  std::span<const std::uint8_t> file;
  const PngChunks* chunks = nullptr;
  std::size_t run = 0;
  std::size_t at = 0;  // within the file
};

int readShown(spng_ctx*, void* user, void* destination, std::size_t length) {
  ShownBytes& shown = *static_cast<ShownBytes*>(user);
  const std::vector<ByteRun>& runs = shown.chunks->shown;
  auto* out = static_cast<std::uint8_t*>(destination);
  while (length > 0) {
    if (shown.run == runs.size()) return SPNG_IO_EOF;
    const ByteRun& run = runs[shown.run];
    if (shown.at < run.begin) shown.at = run.begin;
    const std::size_t count = std::min(length, run.end - shown.at);
    std::memcpy(out, shown.file.data() + shown.at, count);
    // A cut chunk's length, as the bytes it holds.
    if (const std::optional<std::size_t> cut = shown.chunks->cutLengthAt)
      for (std::size_t i = 0; i < 4; ++i)
        if (*cut + i >= shown.at && *cut + i < shown.at + count)
          out[*cut + i - shown.at] = static_cast<std::uint8_t>(shown.chunks->cutLength >> (24 - 8 * i));
    out += count;
    length -= count;
    shown.at += count;
    if (shown.at == run.end) ++shown.run;
  }
  return 0;
}

// libspng's words for a code, trimmed.
std::string spngSays(int code) {
  std::string text = spng_strerror(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

bool endsEarly(int code) { return code == SPNG_IO_EOF || code == SPNG_IO_ERROR || code == SPNG_EIDAT_TOO_SHORT; }

Failure failureOf(int code) {
  switch (code) {
    case SPNG_ESIGNATURE: return {FailureKind::NotAPicture, "it is not a PNG file"};
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT: return {FailureKind::TooLarge, "it is too large"};
    case SPNG_EMEM: return {FailureKind::TooLarge, "it is too large to hold in memory"};
    case SPNG_ECHUNK_LIMITS:
      return {FailureKind::TooLarge, "its extra chunks hold more than Zelvane reads (" + spngSays(code) + ")"};
    default:
      if (endsEarly(code)) return {FailureKind::Damaged, "its data ends before the picture does"};
      return {FailureKind::Damaged, "the PNG file is damaged (" + spngSays(code) + ")"};
  }
}

// A file opened in libspng, its chunks read up to the picture data.
struct OpenedPng {
  PngChunks chunks;
  ShownBytes shown;  // read by the context: declared before it, dropped after it
  Context context;
  spng_ihdr header{};
  bool alpha = false;
  int orientation = kUpright;
};

Result<std::unique_ptr<OpenedPng>> openPng(std::span<const std::uint8_t> bytes) {
  if (!looksLikePng(bytes)) return Failure{FailureKind::NotAPicture, "it is not a PNG file"};
  auto png = std::make_unique<OpenedPng>();
  png->chunks = walkPngChunks(bytes);
  png->shown.file = bytes;
  png->shown.chunks = &png->chunks;
  png->context.reset(spng_ctx_new(0));
  spng_ctx* context = png->context.get();
  if (!context) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  spng_set_image_limits(context, kMaxPictureSide, kMaxPictureSide);
  spng_set_chunk_limits(context, kChunkLimit, kChunkCacheLimit);
  if (int code = spng_set_png_stream(context, readShown, &png->shown); code != 0) return failureOf(code);
  if (int code = spng_get_ihdr(context, &png->header); code != 0) return failureOf(code);
  // Every chunk before the picture data.
  if (int code = spng_decode_chunks(context); code != 0) return failureOf(code);
  spng_trns transparency{};
  const bool hasTransparency = spng_get_trns(context, &transparency) == 0;
  const int colorType = png->header.color_type;
  png->alpha =
      hasTransparency || colorType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || colorType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  png->orientation = exifOrientation(pngExifPayload(png->chunks.exif));
  return png;
}

bool interlaced(const OpenedPng& png) { return png.header.interlace_method == SPNG_INTERLACE_ADAM7; }

// libspng's row: 8 bits to RGB8 or RGBA8 as the picture is; 16 bits to
// RGBA16, rounded here.
int decodedFormat(const OpenedPng& png) {
  if (png.header.bit_depth == 16) return SPNG_FMT_RGBA16;
  return png.alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
}

std::size_t decodedBytesPerPixel(int format) {
  return format == SPNG_FMT_RGBA16 ? 8 : format == SPNG_FMT_RGBA8 ? 4 : 3;
}

int channelsOf(int colorType) {
  switch (colorType) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;
  }
}

// What a decode holds at once: our picture (twice when an interlaced picture
// is turned at the end, as its passes fill the stored picture a few pixels a
// row at a time); libspng's two scanlines (the filter needs the one before)
// and, interlaced, a row of its output format; our row in that format; the
// metadata read; the file.
DecodeParts decodeParts(const OpenedPng& png, std::size_t fileBytes) {
  const std::uint64_t width = png.header.width;
  const std::uint64_t scanline =
      (width * static_cast<std::uint64_t>(channelsOf(png.header.color_type)) * png.header.bit_depth + 7) / 8 + 1;
  const std::uint64_t decodedRow = width * decodedBytesPerPixel(decodedFormat(png));
  DecodeParts parts;
  parts.pixels = width * png.header.height;
  parts.pictureBytesPerPixel = png.alpha ? 4 : 3;
  if (interlaced(png) && png.orientation != kUpright) parts.readerBytesPerPixel = parts.pictureBytesPerPixel;
  std::uint64_t other = fileBytes;
  other = plusSaturating(other, 2 * (scanline + 32) + kLibspngFixedBytes);
  other = plusSaturating(other, (interlaced(png) ? 2 : 1) * decodedRow);
  other = plusSaturating(other, std::min<std::uint64_t>(kChunkCacheLimit, 2 * std::uint64_t{fileBytes}));
  other = plusSaturating(other, pngMetadataBytes(png.chunks) + png.chunks.shown.size() * sizeof(ByteRun));
  parts.otherBytes = other;
  return parts;
}

// (v * 255 + 32767) / 65535: the nearest 8-bit value.
std::uint8_t roundedTo8(std::uint16_t sample) { return static_cast<std::uint8_t>((sample * 255u + 32767u) / 65535u); }

// Pixels xStart, xStart + xStep, ... of libspng's row into ours.
void convertPixels(const std::uint8_t* decoded, int format, std::uint8_t* out, int outBytesPerPixel, int width,
                   int xStart, int xStep) {
  if (format != SPNG_FMT_RGBA16) {
    if (xStep == 1) {
      std::memcpy(out, decoded, static_cast<std::size_t>(width) * outBytesPerPixel);
      return;
    }
    for (int x = xStart; x < width; x += xStep)
      std::memcpy(out + std::size_t(x) * outBytesPerPixel, decoded + std::size_t(x) * outBytesPerPixel,
                  outBytesPerPixel);
    return;
  }
  for (int x = xStart; x < width; x += xStep) {
    std::uint16_t samples[4];
    std::memcpy(samples, decoded + std::size_t{8} * x, sizeof samples);
    for (int c = 0; c < outBytesPerPixel; ++c) out[x * outBytesPerPixel + c] = roundedTo8(samples[c]);
  }
}

void fillGray(std::uint8_t* row, int width, int bytesPerPixel) {
  std::memset(row, 128, static_cast<std::size_t>(width) * bytesPerPixel);
  if (bytesPerPixel == 4)
    for (int x = 0; x < width; ++x) row[4 * x + 3] = 255;
}

// The scanlines the file holds in all: one a row, or one a row of each
// Adam7 pass that has pixels.
std::uint32_t scanlineCount(const OpenedPng& png) {
  if (!interlaced(png)) return png.header.height;
  std::uint32_t count = 0;
  for (int pass = 0; pass < 7; ++pass) {
    const std::uint32_t width = png.header.width > std::uint32_t(kPassXStart[pass])
                                    ? (png.header.width - kPassXStart[pass] + kPassXStep[pass] - 1) / kPassXStep[pass]
                                    : 0;
    const std::uint32_t height = png.header.height > std::uint32_t(kPassYStart[pass])
                                     ? (png.header.height - kPassYStart[pass] + kPassYStep[pass] - 1) / kPassYStep[pass]
                                     : 0;
    if (width > 0) count += height;
  }
  return count;
}

// Why the rows stopped, for notes.damage.
std::string damageOf(int code, const OpenedPng& png, std::uint32_t done, std::uint32_t all) {
  const std::string where =
      interlaced(png) ? "after " + std::to_string(done) + " of its " + std::to_string(all) + " interlaced scanlines"
                      : "after " + std::to_string(done) + " of " + std::to_string(all) + " rows";
  if (endsEarly(code)) return "its data ends before the picture does, " + where + "; the rest is gray";
  return "its data is corrupt " + where + " (" + spngSays(code) + "); the rest is gray";
}

}  // namespace

bool looksLikePng(std::span<const std::uint8_t> head) {
  return head.size() >= sizeof kSignature && std::memcmp(head.data(), kSignature, sizeof kSignature) == 0;
}

Result<PictureHeader> readPngHeader(std::span<const std::uint8_t> bytes) {
  Result<std::unique_ptr<OpenedPng>> opened = openPng(bytes);
  if (!opened) return opened.failure();
  const OpenedPng& png = **opened;
  PictureHeader header;
  header.size = {static_cast<int>(png.header.width), static_cast<int>(png.header.height)};
  header.alpha = png.alpha;
  header.bitsPerSample = png.header.bit_depth;
  header.peakBytes = peakBytes(decodeParts(png, bytes.size()));
  return header;
}

Result<Picture> decodePng(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  Result<std::unique_ptr<OpenedPng>> opened = openPng(bytes);
  if (!opened) return opened.failure();
  OpenedPng& png = **opened;
  const DecodeParts parts = decodeParts(png, bytes.size());
  if (std::optional<Failure> refused = budget.refusal(parts.pixels, peakBytes(parts), bytes.size())) return *refused;

  spng_ctx* context = png.context.get();
  const int format = decodedFormat(png);
  const int flags = SPNG_DECODE_PROGRESSIVE | (png.alpha ? SPNG_DECODE_TRNS : 0);
  if (int code = spng_decode_image(context, nullptr, 0, format, flags); code != 0) return failureOf(code);

  const PictureSize stored{static_cast<int>(png.header.width), static_cast<int>(png.header.height)};
  const PixelFormat pixelFormat = png.alpha ? PixelFormat::Rgba : PixelFormat::Rgb;
  const bool turnedAtTheEnd = interlaced(png) && png.orientation != kUpright;
  const PictureSize upright = uprightSize(stored, turnedAtTheEnd ? kUpright : png.orientation);
  Result<Picture> picture = Picture::make(upright.width, upright.height, pixelFormat);
  if (!picture) return picture;
  const int bytesPerPixel = picture->bytesPerPixel();
  std::vector<std::uint8_t> decoded(static_cast<std::size_t>(stored.width) * decodedBytesPerPixel(format));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(stored.width) * bytesPerPixel);
  // An interlaced picture fills in pass by pass: gray until its pixels come.
  if (interlaced(png))
    for (int y = 0; y < stored.height; ++y) fillGray(picture->writableRow(y), stored.width, bytesPerPixel);

  const std::uint32_t all = scanlineCount(png);
  std::uint32_t done = 0;
  int code = 0;
  for (; done < all; ++done) {
    budget.doneBefore(png.shown.at);  // libspng reads the file in order
    spng_row_info info{};
    if ((code = spng_get_row_info(context, &info)) != 0) break;
    code = spng_decode_row(context, decoded.data(), decoded.size());
    if (code != 0 && code != SPNG_EOI) break;
    code = 0;
    if (interlaced(png)) {
      convertPixels(decoded.data(), format, picture->writableRow(static_cast<int>(info.row_num)), bytesPerPixel,
                    stored.width, kPassXStart[info.pass], kPassXStep[info.pass]);
    } else {
      convertPixels(decoded.data(), format, row.data(), bytesPerPixel, stored.width, 0, 1);
      placeStoredRow(*picture, png.orientation, stored, static_cast<int>(info.row_num), row.data());
    }
  }
  if (done == 0) return failureOf(code);
  ReadNotes notes;
  if (done < all) {
    notes.damage = damageOf(code, png, done, all);
    if (!interlaced(png)) {
      fillGray(row.data(), stored.width, bytesPerPixel);
      for (int y = static_cast<int>(done); y < stored.height; ++y)
        placeStoredRow(*picture, png.orientation, stored, y, row.data());
    }
  }
  if (turnedAtTheEnd) {
    const PictureSize turned = uprightSize(stored, png.orientation);
    Result<Picture> upright = Picture::make(turned.width, turned.height, pixelFormat);
    if (!upright) return upright;
    placeStoredRows(*upright, png.orientation, stored, 0, stored.height, picture->row(0), picture->stride());
    picture = std::move(upright);
  }
  PhotoMetadata metadata = pngMetadata(png.chunks, notes.warnings);
  setExifUpright(metadata.exif);
  picture->setMetadata(std::move(metadata));
  picture->setReadNotes(std::move(notes));
  return picture;
}

}  // namespace zelvane
