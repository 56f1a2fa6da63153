// libtiff's RGBA conversion (TIFFRGBAImage, as tiff2rgba uses it) run one
// strip, or one tile, at a time: each band of rows is converted into a
// buffer of one band, then placed upright in our picture. libtiff is asked
// for the rows in the order they are stored (its requested orientation is
// the file's own), so that it flips nothing and we turn the picture once.
#include "codec/tiff_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/jpeg_stream_weight.h"
#include "codec/tiff_memory_file.h"
#include "core/orientation.h"
#include "core/working_memory.h"

namespace zelvane {
namespace {

constexpr char kXmpName[] = "http://ns.adobe.com/xap/1.0/";  // its NUL ends the name in the APP1 payload
constexpr std::uint8_t kGray = 128;
constexpr unsigned kJpegCompression = 7;

// The converted band libtiff writes: 4 bytes a pixel (R, G, B, A in memory
// order on a little-endian machine; read through TIFFGetR and the rest).
constexpr std::uint64_t kBandBytesPerPixel = 4;

struct RgbaImage {
  TIFFRGBAImage image{};
  bool begun = false;
  ~RgbaImage() {
    if (begun) TIFFRGBAImageEnd(&image);
  }
};

// What the file's first directory says, enough to weigh and decode it.
struct TiffPlan {
  PictureHeader header;
  int orientation = kUpright;
  bool tiled = false;
  std::uint32_t bandRows = 0;    // rows of a strip, or of a row of tiles
  std::uint32_t pieceWidth = 0;  // the width of a tile, or of the picture
  std::uint64_t pieceBytes = 0;  // libtiff's buffer for one strip or tile, decoded
};

Failure damaged(const std::string& why) {
  return {FailureKind::Damaged, "the TIFF data cannot be decoded (" + why + ")"};
}

// libtiff's conversion of the opened file, begun; or why it cannot be.
std::optional<Failure> beginRgba(const TiffMemoryFile& file, RgbaImage& rgba) {
  char why[1024] = "";
  if (!TIFFRGBAImageOK(file.tiff(), why))
    return Failure{FailureKind::UnsupportedLayout,
                   std::string("it is a kind of TIFF file Zelvane does not read (") + why + ")"};
  if (!TIFFRGBAImageBegin(&rgba.image, file.tiff(), 1, why)) return damaged(why);
  rgba.begun = true;
  // The rows as stored: with the requested orientation the file's own,
  // libtiff neither flips them nor reverses their order.
  rgba.image.req_orientation = rgba.image.orientation;
  return std::nullopt;
}

Result<TiffPlan> planOf(std::span<const std::uint8_t> bytes, const TiffMemoryFile& file, const TiffLayout& layout,
                        const TIFFRGBAImage& image) {
  TiffPlan plan;
  TIFF* tiff = file.tiff();
  if (image.width == 0 || image.height == 0) return damaged("it has no size");
  if (image.width > kMaxPictureSide || image.height > kMaxPictureSide)
    return Failure{FailureKind::TooLarge, "it is too large"};
  plan.header.size = {static_cast<int>(image.width), static_cast<int>(image.height)};
  plan.header.alpha = image.alpha != 0;
  plan.header.bitsPerSample = image.bitspersample;
  plan.orientation = validOrientation(image.orientation);
  plan.tiled = TIFFIsTiled(tiff) != 0;
  if (plan.tiled) {
    std::uint32_t tileWidth = 0, tileLength = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
    if (tileWidth == 0 || tileLength == 0) return damaged("its tiles have no size");
    plan.bandRows = std::min(tileLength, image.height);
    plan.pieceWidth = std::min(tileWidth, image.width);
  } else {
    std::uint32_t rowsPerStrip = image.height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    plan.bandRows = std::clamp<std::uint32_t>(rowsPerStrip, 1, image.height);
    plan.pieceWidth = image.width;
  }
  plan.pieceBytes =
      std::max<std::uint64_t>(layout.decodedPieceBytes, plan.tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));

  // Our picture; the band of converted rows (and, for tiles, one converted
  // tile beside it); libtiff's decoded strip or tile, and libjpeg's
  // coefficients of one when it has several scans; the file's bytes.
  const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
  const std::uint64_t band = timesSaturating(std::uint64_t{image.width} * plan.bandRows, kBandBytesPerPixel);
  const std::uint64_t tile =
      plan.tiled ? timesSaturating(std::uint64_t{plan.pieceWidth} * plan.bandRows, kBandBytesPerPixel) : 0;
  DecodeParts parts;
  parts.pixels = pixels;
  parts.pictureBytesPerPixel = plan.header.alpha ? 4 : 3;
  parts.coefficientBlocks = layout.coefficientBlocks;
  parts.otherBytes = plusSaturating(plusSaturating(band, tile), plusSaturating(plan.pieceBytes, bytes.size()));
  plan.header.peakBytes = peakBytes(parts);
  return plan;
}

// libtiff hands each JPEG-compressed strip or tile to libjpeg as it is,
// with none of the JPEG reader's weighing: so each is weighed here from its
// markers first, all against the limits of a JPEG file of this file's size.
// (The JPEGTables tag holds no frame or scan: libtiff refuses one that does.)
// The most coefficient blocks libjpeg keeps for one of them, or why the file
// is refused.
Result<std::uint64_t> weighJpegPieces(std::span<const std::uint8_t> bytes, const TiffLayout& layout,
                                      const DecodeBudget& budget) {
  JpegScanWeight weight = scanWeightFor(budget, bytes.size());
  std::uint64_t most = 0;
  for (const auto& [begin, end] : layout.pieceBytes) {
    std::uint64_t blocks = 0;
    if (!weighJpegStream(bytes.subspan(begin, end - begin), weight, blocks)) return scanWeightFailure(weight);
    most = std::max(most, blocks);
  }
  return most;
}

// Reads the layout with our own parser first (strips that repeat or overlap
// are refused, JPEG ones weighed, before libtiff sees them), then opens the
// file with libtiff.
std::optional<Failure> readLayout(std::span<const std::uint8_t> bytes, const DecodeBudget& budget, TiffLayout& layout) {
  Result<TiffLayout> read = readTiffLayout(bytes);
  if (!read) return read.failure();
  layout = std::move(*read);
  if (layout.compression == kJpegCompression) {
    const Result<std::uint64_t> blocks = weighJpegPieces(bytes, layout, budget);
    if (!blocks) return blocks.failure();
    layout.coefficientBlocks = *blocks;
  }
  return std::nullopt;
}

// libtiff's converted pixels (R, G, B, A packed in 32 bits) as our bytes,
// in place: row by row, each in the same bytes as before, 3 or 4 a pixel.
// libtiff gives colors multiplied by alpha; ours are not, so they are
// divided back, rounding up, which draws over white exactly as libtiff's.
void convertInPlace(std::uint32_t* band, std::uint32_t width, std::uint32_t rows, bool alpha) {
  for (std::uint32_t y = 0; y < rows; ++y) {
    std::uint32_t* from = band + std::size_t{width} * y;
    std::uint8_t* to = reinterpret_cast<std::uint8_t*>(from);
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t pixel = from[x];
      std::uint32_t r = TIFFGetR(pixel), g = TIFFGetG(pixel), b = TIFFGetB(pixel);
      if (alpha) {
        const std::uint32_t a = TIFFGetA(pixel);
        const auto unmultiplied = [a](std::uint32_t c) {
          return a == 0 ? 0u : std::min<std::uint32_t>(255, (c * 255 + a - 1) / a);
        };
        r = unmultiplied(r), g = unmultiplied(g), b = unmultiplied(b);
        to[std::size_t{4} * x] = static_cast<std::uint8_t>(r);
        to[std::size_t{4} * x + 1] = static_cast<std::uint8_t>(g);
        to[std::size_t{4} * x + 2] = static_cast<std::uint8_t>(b);
        to[std::size_t{4} * x + 3] = static_cast<std::uint8_t>(a);
      } else {
        to[std::size_t{3} * x] = static_cast<std::uint8_t>(r);
        to[std::size_t{3} * x + 1] = static_cast<std::uint8_t>(g);
        to[std::size_t{3} * x + 2] = static_cast<std::uint8_t>(b);
      }
    }
  }
}

// A region of the band that could not be read: gray, opaque.
void fillGray(std::uint32_t* band, std::uint32_t bandWidth, std::uint32_t x, std::uint32_t width, std::uint32_t rows) {
  const std::uint32_t gray = 0xFF000000u | kGray << 16 | kGray << 8 | kGray;  // as libtiff packs it
  for (std::uint32_t y = 0; y < rows; ++y) std::fill_n(band + std::size_t{bandWidth} * y + x, width, gray);
}

// Whether strip or tile `piece` lies past the end of the file, cut short.
bool cutShort(TIFF* tiff, std::uint32_t piece, std::uint64_t fileBytes) {
  const std::uint64_t offset = TIFFGetStrileOffset(tiff, piece);
  const std::uint64_t count = TIFFGetStrileByteCount(tiff, piece);
  return offset >= fileBytes || count > fileBytes - offset;
}

// The band of rows from `row`: a strip, or each tile of a row of tiles
// converted into `tile` and copied into the band. Regions libtiff cannot
// read are gray; false when none could be read.
struct BandOutcome {
  bool anyRead = false;
  bool anyFailed = false;
  bool cut = false;
};

BandOutcome readBand(const TiffPlan& plan, TIFFRGBAImage& image, std::uint32_t row, std::uint32_t rows,
                     std::vector<std::uint32_t>& band, std::vector<std::uint32_t>& tile, std::uint64_t fileBytes) {
  BandOutcome outcome;
  TIFF* tiff = image.tif;
  image.row_offset = static_cast<int>(row);
  if (!plan.tiled) {
    image.col_offset = 0;
    const bool read = TIFFRGBAImageGet(&image, band.data(), image.width, rows) != 0;
    if (!read) {
      fillGray(band.data(), image.width, 0, image.width, rows);
      outcome.cut = cutShort(tiff, TIFFComputeStrip(tiff, row, 0), fileBytes);
    }
    outcome.anyRead = read;
    outcome.anyFailed = !read;
    return outcome;
  }
  for (std::uint32_t x = 0; x < image.width; x += plan.pieceWidth) {
    const std::uint32_t width = std::min(plan.pieceWidth, image.width - x);
    image.col_offset = static_cast<int>(x);
    if (TIFFRGBAImageGet(&image, tile.data(), width, rows)) {
      for (std::uint32_t y = 0; y < rows; ++y)
        std::copy_n(tile.data() + std::size_t{width} * y, width, band.data() + std::size_t{image.width} * y + x);
      outcome.anyRead = true;
    } else {
      fillGray(band.data(), image.width, x, width, rows);
      outcome.anyFailed = true;
      outcome.cut = outcome.cut || cutShort(tiff, TIFFComputeTile(tiff, x, row, 0, 0), fileBytes);
    }
  }
  return outcome;
}

// Where the stored bytes still to be read begin once each band is read:
// the lowest offset of any strip or tile, of any plane, of the bands after
// it (the file's size after the last). Stored in order, as files are, that
// is the next band's first piece.
std::vector<std::uint64_t> readOnFrom(TIFF* tiff, const TiffPlan& plan, std::uint64_t fileBytes) {
  std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  const std::uint16_t planes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
  const auto width = static_cast<std::uint32_t>(plan.header.size.width);
  const auto height = static_cast<std::uint32_t>(plan.header.size.height);
  std::vector<std::uint64_t> from((height + plan.bandRows - 1) / plan.bandRows, fileBytes);
  for (std::size_t band = from.size() - 1; band-- > 0;) {
    const auto next = static_cast<std::uint32_t>((band + 1) * plan.bandRows);
    std::uint64_t lowest = from[band + 1];
    for (std::uint16_t plane = 0; plane < planes; ++plane)
      for (std::uint32_t x = 0; x < width; x += plan.pieceWidth)
        lowest = std::min(lowest, TIFFGetStrileOffset(tiff, plan.tiled ? TIFFComputeTile(tiff, x, next, 0, plane)
                                                                       : TIFFComputeStrip(tiff, next, plane)));
    from[band] = lowest;
  }
  return from;
}

std::vector<std::uint8_t> tagBytes(TIFF* tiff, ttag_t tag) {
  std::uint32_t count = 0;
  void* data = nullptr;
  if (!TIFFGetField(tiff, tag, &count, &data) || !data || count == 0) return {};
  const auto* first = static_cast<const std::uint8_t*>(data);
  return {first, first + count};
}

PhotoMetadata metadataOf(TIFF* tiff) {
  PhotoMetadata metadata;
  metadata.icc = tagBytes(tiff, TIFFTAG_ICCPROFILE);
  const std::vector<std::uint8_t> packet = tagBytes(tiff, TIFFTAG_XMLPACKET);
  if (!packet.empty()) {
    metadata.xmp.assign(kXmpName, kXmpName + sizeof kXmpName);
    metadata.xmp.insert(metadata.xmp.end(), packet.begin(), packet.end());
  }
  return metadata;
}

std::uint64_t maxAllocation(const DecodeBudget& budget, std::size_t fileBytes) {
  return budget.maxWorkingBytes(fileBytes);
}

}  // namespace

Result<PictureHeader> readTiffHeader(std::span<const std::uint8_t> bytes) {
  TiffLayout layout;
  if (std::optional<Failure> refused = readLayout(bytes, DecodeBudget{}, layout)) return *refused;
  const TiffMemoryFile file(bytes, maxAllocation(DecodeBudget{}, bytes.size()));
  if (!file.isOpen()) return damaged(file.firstError("its header cannot be read"));
  RgbaImage rgba;
  if (std::optional<Failure> refused = beginRgba(file, rgba)) return *refused;
  Result<TiffPlan> plan = planOf(bytes, file, layout, rgba.image);
  if (!plan) return plan.failure();
  return plan->header;
}

Result<Picture> decodeTiff(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  TiffLayout layout;
  if (std::optional<Failure> refused = readLayout(bytes, budget, layout)) return *refused;
  const TiffMemoryFile file(bytes, maxAllocation(budget, bytes.size()));
  if (!file.isOpen()) return damaged(file.firstError("its header cannot be read"));
  RgbaImage rgba;
  if (std::optional<Failure> refused = beginRgba(file, rgba)) return *refused;
  const Result<TiffPlan> planned = planOf(bytes, file, layout, rgba.image);
  if (!planned) return planned.failure();
  const TiffPlan& plan = *planned;
  const PictureSize stored = plan.header.size;
  if (std::optional<Failure> refused = budget.refusal(std::uint64_t(stored.width) * std::uint64_t(stored.height),
                                                      plan.header.peakBytes, bytes.size()))
    return *refused;

  const PictureSize upright = uprightSize(stored, plan.orientation);
  Result<Picture> picture =
      Picture::make(upright.width, upright.height, plan.header.alpha ? PixelFormat::Rgba : PixelFormat::Rgb);
  if (!picture) return picture;
  std::vector<std::uint32_t> band(std::size_t(stored.width) * plan.bandRows);
  std::vector<std::uint32_t> tile(plan.tiled ? std::size_t{plan.pieceWidth} * plan.bandRows : 0);

  const std::vector<std::uint64_t> readOn = readOnFrom(file.tiff(), plan, bytes.size());
  bool anyRead = false, anyFailed = false, cut = false;
  for (std::uint32_t row = 0; row < std::uint32_t(stored.height); row += plan.bandRows) {
    const std::uint32_t rows = std::min(plan.bandRows, std::uint32_t(stored.height) - row);
    const BandOutcome outcome = readBand(plan, rgba.image, row, rows, band, tile, bytes.size());
    budget.doneBefore(readOn[row / plan.bandRows]);
    anyRead = anyRead || outcome.anyRead;
    anyFailed = anyFailed || outcome.anyFailed;
    cut = cut || outcome.cut;
    convertInPlace(band.data(), std::uint32_t(stored.width), rows, plan.header.alpha);
    placeStoredRows(*picture, plan.orientation, stored, static_cast<int>(row), static_cast<int>(rows),
                    reinterpret_cast<const std::uint8_t*>(band.data()), std::size_t(stored.width) * 4);
  }
  if (!anyRead) return damaged(file.firstError("none of its strips or tiles can be read"));

  ReadNotes notes;
  if (anyFailed) {
    const std::string why = file.firstError("some of its strips or tiles cannot be read");
    notes.damage = cut ? "its data ends before the picture does (" + why + ")"
                       : "some of its strips or tiles cannot be decoded (" + why + ")";
  }
  notes.warnings = file.messages().warnings;
  picture->setReadNotes(std::move(notes));
  picture->setMetadata(metadataOf(file.tiff()));
  return picture;
}

}  // namespace zelvane
