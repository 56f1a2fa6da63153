// libwebp's demuxer finds the first frame and the metadata chunks (of a whole
// file or one cut short); its incremental decoder writes the frame's rows
// into our picture, and says how many it reached when the data runs out.
#include "codec/webp_reader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "codec/exif_orientation.h"
#include "core/working_memory.h"

namespace zelvane {
namespace {

constexpr char kExifName[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char kXmpName[] = "http://ns.adobe.com/xap/1.0/";  // its NUL ends the name in the APP1 payload
constexpr std::uint8_t kGray = 128;

// What libwebp holds beside the picture it writes into: a lossless frame is
// decoded whole into 32-bit pixels first (its back references reach any
// earlier pixel); a lossy frame's alpha plane is one byte a pixel; a lossy
// frame's rows in flight and the decoder's tables are a few hundred bytes a
// column and less than a megabyte.
constexpr std::uint64_t kLosslessBytesPerPixel = 4;
constexpr std::uint64_t kLossyAlphaBytesPerPixel = 1;
constexpr std::uint64_t kRowBytesPerColumn = 256;
constexpr std::uint64_t kDecoderBytes = std::uint64_t{1} << 20;

struct DemuxDelete {
  void operator()(WebPDemuxer* demux) const { WebPDemuxDelete(demux); }
};
struct IncrementalDelete {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};
using Demux = std::unique_ptr<WebPDemuxer, DemuxDelete>;

// The file parsed as far as it goes, and its first frame.
struct WebpPlan {
  Demux demux;
  WebPIterator frame{};
  bool hasFrame = false;
  PictureSize canvas;
  bool alpha = false;  // the picture: the frame has alpha, or leaves some of the canvas clear
  PictureHeader header;
};

struct FrameRelease {
  WebPIterator* frame;
  ~FrameRelease() { WebPDemuxReleaseIterator(frame); }
};

Failure damaged(const std::string& why) {
  return {FailureKind::Damaged, "the WebP data cannot be decoded (" + why + ")"};
}

std::optional<Failure> planOf(std::span<const std::uint8_t> bytes, WebpPlan& plan) {
  if (!looksLikeWebp(bytes)) return Failure{FailureKind::NotAPicture, "it is not a WebP file"};
  const WebPData data{bytes.data(), bytes.size()};
  WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
  plan.demux.reset(WebPDemuxPartial(&data, &state));
  if (!plan.demux || state == WEBP_DEMUX_PARSE_ERROR) return damaged("its chunks are broken");
  if (!WebPDemuxGetFrame(plan.demux.get(), 1, &plan.frame)) {
    if (state == WEBP_DEMUX_DONE) return damaged("it holds no picture");
    return damaged("its data ends before its picture begins");
  }
  plan.hasFrame = true;
  plan.canvas = {static_cast<int>(WebPDemuxGetI(plan.demux.get(), WEBP_FF_CANVAS_WIDTH)),
                 static_cast<int>(WebPDemuxGetI(plan.demux.get(), WEBP_FF_CANVAS_HEIGHT))};
  const WebPIterator& frame = plan.frame;
  if (plan.canvas.width <= 0 || plan.canvas.height <= 0 || frame.width <= 0 || frame.height <= 0)
    return damaged("it has no size");
  if (plan.canvas.width > kMaxPictureSide || plan.canvas.height > kMaxPictureSide)
    return Failure{FailureKind::TooLarge, "it is too large"};
  const bool coversCanvas = frame.x_offset == 0 && frame.y_offset == 0 && frame.width == plan.canvas.width &&
                            frame.height == plan.canvas.height;
  plan.alpha = frame.has_alpha || !coversCanvas;

  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &features);
  if (status != VP8_STATUS_OK && status != VP8_STATUS_NOT_ENOUGH_DATA) return damaged("its frame header is broken");
  const std::uint64_t framePixels = std::uint64_t(frame.width) * std::uint64_t(frame.height);
  const std::uint64_t readerPerPixel =
      features.format == 2 ? kLosslessBytesPerPixel : (frame.has_alpha ? kLossyAlphaBytesPerPixel : 0);
  DecodeParts parts;
  parts.pixels = std::uint64_t(plan.canvas.width) * std::uint64_t(plan.canvas.height);
  parts.pictureBytesPerPixel = plan.alpha ? 4 : 3;
  parts.otherBytes =
      plusSaturating(timesSaturating(framePixels, readerPerPixel),
                     plusSaturating(std::uint64_t(frame.width) * kRowBytesPerColumn + kDecoderBytes, bytes.size()));
  plan.header.size = plan.canvas;
  plan.header.alpha = plan.alpha;
  plan.header.bitsPerSample = 8;
  plan.header.peakBytes = peakBytes(parts);
  return std::nullopt;
}

std::vector<std::uint8_t> chunk(WebPDemuxer* demux, const char* fourcc) {
  WebPChunkIterator found;
  std::vector<std::uint8_t> bytes;
  if (WebPDemuxGetChunk(demux, fourcc, 1, &found))
    bytes.assign(found.chunk.bytes, found.chunk.bytes + found.chunk.size);
  WebPDemuxReleaseChunkIterator(&found);
  return bytes;
}

// WebP's EXIF chunk holds the TIFF block itself (some writers put JPEG's
// "Exif\0\0" before it); nothing when it is neither.
std::vector<std::uint8_t> exifAsApp1(std::vector<std::uint8_t> block) {
  if (block.size() >= sizeof kExifName && std::memcmp(block.data(), kExifName, sizeof kExifName) == 0) return block;
  const bool tiff =
      block.size() >= 4 && (std::memcmp(block.data(), "II*\0", 4) == 0 || std::memcmp(block.data(), "MM\0*", 4) == 0);
  if (!tiff) return {};
  block.insert(block.begin(), kExifName, kExifName + sizeof kExifName);
  return block;
}

PhotoMetadata metadataOf(WebPDemuxer* demux) {
  PhotoMetadata metadata;
  metadata.icc = chunk(demux, "ICCP");
  metadata.exif = exifAsApp1(chunk(demux, "EXIF"));
  // dwebp shows the pixels as stored; a copy saved from them is upright.
  setExifUpright(metadata.exif);
  const std::vector<std::uint8_t> packet = chunk(demux, "XMP ");
  if (!packet.empty()) {
    metadata.xmp.assign(kXmpName, kXmpName + sizeof kXmpName);
    metadata.xmp.insert(metadata.xmp.end(), packet.begin(), packet.end());
  }
  return metadata;
}

const char* whyOf(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "memory ran out";
    case VP8_STATUS_INVALID_PARAM: return "its frame does not fit its canvas";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "it uses a feature libwebp does not read";
    case VP8_STATUS_NOT_ENOUGH_DATA:
    case VP8_STATUS_SUSPENDED: return "its data ends before the picture does";
    default: return "its picture data is broken";
  }
}

}  // namespace

bool looksLikeWebp(std::span<const std::uint8_t> head) {
  return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

Result<PictureHeader> readWebpHeader(std::span<const std::uint8_t> bytes) {
  WebpPlan plan;
  const std::optional<Failure> refused = planOf(bytes, plan);
  if (plan.hasFrame) WebPDemuxReleaseIterator(&plan.frame);
  if (refused) return *refused;
  return plan.header;
}

Result<Picture> decodeWebp(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  WebpPlan plan;
  const std::optional<Failure> planned = planOf(bytes, plan);
  std::optional<FrameRelease> release;
  if (plan.hasFrame) release.emplace(FrameRelease{&plan.frame});
  if (planned) return *planned;
  const PictureSize canvas = plan.canvas;
  if (std::optional<Failure> refused = budget.refusal(std::uint64_t(canvas.width) * std::uint64_t(canvas.height),
                                                      plan.header.peakBytes, bytes.size()))
    return *refused;

  Result<Picture> made = Picture::make(canvas.width, canvas.height, plan.alpha ? PixelFormat::Rgba : PixelFormat::Rgb);
  if (!made) return made;
  Picture& picture = *made;
  // An animation's first frame lies on a clear canvas.
  std::memset(picture.writableRow(0), 0, picture.byteCount());

  const WebPIterator& frame = plan.frame;
  const int bytesPerPixel = picture.bytesPerPixel();
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return damaged("libwebp cannot be started");
  config.output.colorspace = plan.alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.writableRow(frame.y_offset) + std::size_t(frame.x_offset) * bytesPerPixel;
  config.output.u.RGBA.stride = static_cast<int>(picture.stride());
  config.output.u.RGBA.size =
      picture.stride() * std::size_t(frame.height - 1) + std::size_t(frame.width) * bytesPerPixel;
  const std::unique_ptr<WebPIDecoder, IncrementalDelete> decoder(WebPIDecode(nullptr, 0, &config));
  if (!decoder) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  const VP8StatusCode status = WebPIUpdate(decoder.get(), frame.fragment.bytes, frame.fragment.size);
  int rowsDone = 0;
  if (status == VP8_STATUS_OK) {
    rowsDone = frame.height;
  } else if (!WebPIDecGetRGB(decoder.get(), &rowsDone, nullptr, nullptr, nullptr)) {
    rowsDone = 0;
  }
  if (rowsDone <= 0 && status != VP8_STATUS_OK) return damaged(whyOf(status));

  ReadNotes notes;
  if (status != VP8_STATUS_OK || !frame.complete) {
    notes.damage = status == VP8_STATUS_SUSPENDED || !frame.complete
                       ? "its data ends before the picture does"
                       : std::string("its picture data is damaged (") + whyOf(status) + ")";
    // The frame's rows that could not be decoded: gray, opaque.
    for (int y = frame.y_offset + rowsDone; y < frame.y_offset + frame.height; ++y) {
      std::uint8_t* pixel = picture.writableRow(y) + std::size_t(frame.x_offset) * bytesPerPixel;
      for (int x = 0; x < frame.width; ++x, pixel += bytesPerPixel) {
        std::memset(pixel, kGray, 3);
        if (plan.alpha) pixel[3] = 255;
      }
    }
  }
  picture.setReadNotes(std::move(notes));
  picture.setMetadata(metadataOf(plan.demux.get()));
  return made;
}

}  // namespace zelvane
