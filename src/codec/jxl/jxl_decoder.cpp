#include "codec/jxl/jxl_decoder.h"

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "codec/exif_box.h"
#include "core/working_memory.h"
#include "platform/module_entry.h"

namespace zelvane {
namespace {

constexpr char kXmpName[] = "http://ns.adobe.com/xap/1.0/";  // its NUL ends the name in the APP1 payload
// A Brotli-compressed box may inflate to anything; no APP1 segment holds
// more than 64 KB, so a block past this is dropped, said in a warning.
constexpr std::size_t kMaxMetadataBytes = std::size_t{16} << 20;
// libjxl's tables, group buffers and the like, whatever the picture's size
// (about 8 MB for a 0.75-megapixel picture, measured with getrusage).
constexpr std::uint64_t kLibjxlFixedBytes = std::uint64_t{8} << 20;

// What libjxl 0.7 holds for each pixel of a frame, measured (peak resident
// size of a decode into a callback, 12 and 3 megapixels): an XYB-coded
// (lossy) frame keeps its color in float planes, 15 bytes a pixel, and one
// with extra channels keeps whole-frame planes beside them, 48 with alpha;
// a modular (lossless) frame keeps each channel as 32-bit integers and then
// as floats: 11 bytes a pixel at 8-bit RGB, 17 at RGBA, 25 at 16-bit RGB.
std::uint64_t libjxlBytesPerPixel(const JxlBasicInfo& info) {
  const std::uint64_t extra = info.num_extra_channels;
  if (!info.uses_original_profile) return 16 + 32 * extra;
  return 10 * (std::uint64_t{info.num_color_channels} + extra);
}

// A picture made of layers (frames shown at once: an animation's frames of
// no duration, an editor's layers) is composited by libjxl on float canvases
// of the whole picture beside the frame it decodes: measured at 2000 x 2000,
// each layer after the first adds one such canvas (12 bytes a pixel at RGB),
// up to about 2.3 of them from the third layer on, however many follow.
constexpr std::uint64_t kMostLayerCanvases = 3;
// Layers before the first frame shown: editors write a few, and each is
// decoded in full; more are refused before libjxl decodes any.
constexpr std::uint64_t kMaxLayers = 256;

bool deep(const JxlBasicInfo& info) { return info.bits_per_sample > 8 || info.exponent_bits_per_sample > 0; }

// What the first frame shown needs: its basic info, and the layers it is
// made of (1 for a plain picture).
struct JxlWeight {
  JxlBasicInfo info{};
  std::uint64_t layers = 1;
};

// The bytes the decode holds at its peak: libjxl's frame and its canvases
// for the layers, our picture, the file.
std::uint64_t peakBytesOf(const JxlWeight& weight, std::size_t fileBytes) {
  const JxlBasicInfo& info = weight.info;
  const std::uint64_t canvasBytesPerPixel = 4 * (std::uint64_t{info.num_color_channels} + info.num_extra_channels);
  DecodeParts parts;
  parts.pixels = std::uint64_t{info.xsize} * info.ysize;
  parts.readerBytesPerPixel =
      plusSaturating(libjxlBytesPerPixel(info), canvasBytesPerPixel * std::min(weight.layers - 1, kMostLayerCanvases));
  parts.pictureBytesPerPixel = info.alpha_bits > 0 ? 4 : 3;
  parts.otherBytes = plusSaturating(fileBytes, kLibjxlFixedBytes);
  return peakBytes(parts);
}

const Failure kNotJxl{FailureKind::NotAPicture, "it is not a JPEG XL picture"};
const Failure kUndecodable{FailureKind::Damaged, "the picture data cannot be decoded"};
const Failure kEndsEarly{FailureKind::Damaged, "its data ends before its picture does"};

bool signed_(std::span<const std::uint8_t> bytes) {
  const JxlSignature signature = JxlSignatureCheck(bytes.data(), bytes.size());
  return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

// libjxl's decoder over the whole file, single-threaded: the program decodes
// one file per core already, and a reader that runs in a limited child
// starts no threads of its own. The input stays open: a file cut short then
// says "more input", which libjxl keeps quiet, where a closed one is an
// error it prints.
JxlDecoderPtr decoderOver(std::span<const std::uint8_t> bytes, int events) {
  JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
  if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(decoder.get(), bytes.data(), bytes.size()) != JXL_DEC_SUCCESS)
    return nullptr;
  return decoder;
}

// Where libjxl's rows go: straight into the picture, 8-bit samples as they
// are, 16-bit ones rounded to 8 bits.
struct PixelSink {
  Picture* picture = nullptr;
  bool sixteen = false;
  bool any = false;  // whether a pixel has come

  static void store(void* opaque, std::size_t x, std::size_t y, std::size_t count, const void* pixels) {
    PixelSink& sink = *static_cast<PixelSink*>(opaque);
    Picture& picture = *sink.picture;
    const auto width = static_cast<std::size_t>(picture.width());
    if (y >= static_cast<std::size_t>(picture.height()) || x > width || count > width - x) return;
    const std::size_t channels = static_cast<std::size_t>(picture.bytesPerPixel());
    std::uint8_t* to = picture.writableRow(static_cast<int>(y)) + x * channels;
    if (!sink.sixteen) {
      std::memcpy(to, pixels, count * channels);
    } else {
      const auto* from = static_cast<const std::uint16_t*>(pixels);
      for (std::size_t i = 0; i < count * channels; ++i)
        to[i] = static_cast<std::uint8_t>((std::uint32_t{from[i]} * 255 + 32767) / 65535);
    }
    sink.any = true;
  }
};

// What JPEG files are taken to be in when they carry no profile.
bool plainSrgb(const JxlColorEncoding& color) {
  return color.white_point == JXL_WHITE_POINT_D65 && color.transfer_function == JXL_TRANSFER_FUNCTION_SRGB &&
         (color.color_space == JXL_COLOR_SPACE_GRAY ||
          (color.color_space == JXL_COLOR_SPACE_RGB && color.primaries == JXL_PRIMARIES_SRGB));
}

// The ICC profile of the pixels libjxl renders, unless they are plain sRGB:
// the file's own when it carries one and its pixels are coded in it; else
// the one libjxl writes for the color space they are rendered in (a lossy
// file's profile is often coded as a described space, Display P3 say).
std::vector<std::uint8_t> iccOf(JxlDecoder* decoder, const JxlBasicInfo& info) {
  JxlColorEncoding rendered;
  if (JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &rendered) ==
          JXL_DEC_SUCCESS &&
      plainSrgb(rendered))
    return {};
  const JxlColorProfileTarget target =
      info.uses_original_profile ? JXL_COLOR_PROFILE_TARGET_ORIGINAL : JXL_COLOR_PROFILE_TARGET_DATA;
  std::size_t size = 0;
  std::vector<std::uint8_t> icc;
  if (JxlDecoderGetICCProfileSize(decoder, nullptr, target, &size) != JXL_DEC_SUCCESS || size == 0) return icc;
  icc.resize(size);
  if (JxlDecoderGetColorAsICCProfile(decoder, nullptr, target, icc.data(), icc.size()) != JXL_DEC_SUCCESS) icc.clear();
  return icc;
}

// The container's EXIF and XMP boxes, collected as libjxl hands them out.
class MetadataBoxes {
 public:
  // At a box: collects it when it is one we keep.
  void begin(JxlDecoder* decoder, PhotoMetadata& metadata) {
    finish(decoder, metadata);
    char type[4] = {};
    if (JxlDecoderGetBoxType(decoder, type, JXL_TRUE) != JXL_DEC_SUCCESS) return;
    const bool exif = std::memcmp(type, "Exif", 4) == 0 && metadata.exif.empty();
    const bool xmp = std::memcmp(type, "xml ", 4) == 0 && metadata.xmp.empty();
    if (!exif && !xmp) return;
    kind_ = exif ? Kind::Exif : Kind::Xmp;
    std::uint64_t rawSize = 0;
    JxlDecoderGetBoxSizeRaw(decoder, &rawSize);
    block_.resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(rawSize, 4096, kMaxMetadataBytes)));
    written_ = 0;
    JxlDecoderSetBoxBuffer(decoder, block_.data(), block_.size());
  }

  // The box is larger than its buffer: a larger one, up to the limit.
  void grow(JxlDecoder* decoder) {
    written_ = block_.size() - JxlDecoderReleaseBoxBuffer(decoder);
    if (kind_ == Kind::None || block_.size() >= kMaxMetadataBytes) {
      kind_ = kind_ == Kind::None ? kind_ : Kind::TooLarge;
      // libjxl asks again until it has somewhere to put the rest.
      JxlDecoderSetBoxBuffer(decoder, block_.data(), block_.size());
      written_ = 0;
      return;
    }
    block_.resize(std::min(block_.size() * 2, kMaxMetadataBytes));
    JxlDecoderSetBoxBuffer(decoder, block_.data() + written_, block_.size() - written_);
  }

  // The box collected so far is whole: kept in the metadata.
  void finish(JxlDecoder* decoder, PhotoMetadata& metadata) {
    if (kind_ == Kind::None) return;
    const std::size_t left = JxlDecoderReleaseBoxBuffer(decoder);
    if (kind_ == Kind::TooLarge) {
      dropped_ = true;
    } else {
      block_.resize(block_.size() - left);
      if (kind_ == Kind::Exif) {
        metadata.exif = exifBoxAsApp1(block_);
      } else if (!block_.empty()) {
        metadata.xmp.assign(kXmpName, kXmpName + sizeof kXmpName);
        metadata.xmp.insert(metadata.xmp.end(), block_.begin(), block_.end());
      }
    }
    kind_ = Kind::None;
    block_.clear();
  }

  bool dropped() const { return dropped_; }

 private:
  enum class Kind { None, Exif, Xmp, TooLarge };
  Kind kind_ = Kind::None;
  std::vector<std::uint8_t> block_;
  std::size_t written_ = 0;
  bool dropped_ = false;
};

// The basic info, then the frame headers up to the first frame shown (one
// with a duration, or the last), each layer counted: libjxl reads their
// headers and skips their data, as no pixels are asked for. A file that
// ends or breaks among its frames is weighed by the layers read so far; the
// decode says what is wrong with it.
Result<JxlWeight> weighJxl(std::span<const std::uint8_t> bytes) {
  if (!signed_(bytes)) return kNotJxl;
  const JxlDecoderPtr decoder = decoderOver(bytes, JXL_DEC_BASIC_INFO | JXL_DEC_FRAME);
  if (!decoder) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  // The size as stored: libjxl otherwise gives it turned as it would turn
  // the picture. Every layer on its own, not composited.
  JxlDecoderSetKeepOrientation(decoder.get(), JXL_TRUE);
  JxlDecoderSetCoalescing(decoder.get(), JXL_FALSE);
  switch (JxlDecoderProcessInput(decoder.get())) {
    case JXL_DEC_BASIC_INFO: break;
    case JXL_DEC_NEED_MORE_INPUT: return Failure{FailureKind::Damaged, "its data ends before its header does"};
    default: return Failure{FailureKind::Damaged, "its header cannot be read"};
  }
  JxlWeight weight;
  if (JxlDecoderGetBasicInfo(decoder.get(), &weight.info) != JXL_DEC_SUCCESS)
    return Failure{FailureKind::Damaged, "its header cannot be read"};
  // A picture larger than any budget admits is refused by its size alone.
  if (std::uint64_t{weight.info.xsize} * weight.info.ysize > DecodeBudget{}.maxPixels) return weight;
  std::uint64_t layers = 0;
  JxlFrameHeader frame{};
  while (JxlDecoderProcessInput(decoder.get()) == JXL_DEC_FRAME &&
         JxlDecoderGetFrameHeader(decoder.get(), &frame) == JXL_DEC_SUCCESS) {
    if (++layers > kMaxLayers)
      return Failure{FailureKind::TooLarge,
                     "its first picture is made of more than " + std::to_string(kMaxLayers) + " layers"};
    if (frame.duration > 0 || frame.is_last) break;
  }
  weight.layers = std::max<std::uint64_t>(layers, 1);
  return weight;
}

}  // namespace

Result<PictureHeader> readJxlHeader(std::span<const std::uint8_t> bytes) {
  const Result<JxlWeight> weight = weighJxl(bytes);
  if (!weight) return weight.failure();
  const JxlBasicInfo& info = weight->info;
  PictureHeader header;
  header.size = {static_cast<int>(info.xsize), static_cast<int>(info.ysize)};  // at most 2^30 each
  header.alpha = info.alpha_bits > 0;
  header.bitsPerSample = static_cast<int>(info.bits_per_sample);
  header.peakBytes = peakBytesOf(*weight, bytes.size());
  return header;
}

Result<Picture> decodeJxl(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  const Result<JxlWeight> weight = weighJxl(bytes);
  if (!weight) return weight.failure();
  const JxlDecoderPtr decoder = decoderOver(
      bytes, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FRAME | JXL_DEC_FULL_IMAGE | JXL_DEC_BOX);
  if (!decoder) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  JxlDecoder* const jxl = decoder.get();
  // Upright as the file says (libjxl's default, set to be plain), straight
  // alpha as our pictures hold it, Brotli-compressed boxes opened.
  JxlDecoderSetKeepOrientation(jxl, JXL_FALSE);
  JxlDecoderSetUnpremultiplyAlpha(jxl, JXL_TRUE);
  JxlDecoderSetDecompressBoxes(jxl, JXL_TRUE);

  JxlBasicInfo info{};
  std::optional<Picture> picture;
  PixelSink sink;
  JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  PhotoMetadata metadata;
  MetadataBoxes boxes;
  ReadNotes notes;
  bool frameStarted = false;
  bool frameDone = false;
  for (bool more = true; more;) {
    switch (JxlDecoderProcessInput(jxl)) {
      case JXL_DEC_BASIC_INFO: {
        if (JxlDecoderGetBasicInfo(jxl, &info) != JXL_DEC_SUCCESS) return kUndecodable;
        const std::uint64_t pixels = std::uint64_t{info.xsize} * info.ysize;
        if (std::optional<Failure> refused = budget.refusal(pixels, peakBytesOf(*weight, bytes.size()), bytes.size()))
          return *refused;
        // libjxl gives the size upright, as it turns the picture.
        if (info.xsize > kMaxPictureSide || info.ysize > kMaxPictureSide)
          return Failure{FailureKind::TooLarge, "it is too large"};
        const bool alpha = info.alpha_bits > 0;
        Result<Picture> made = Picture::make(static_cast<int>(info.xsize), static_cast<int>(info.ysize),
                                             alpha ? PixelFormat::Rgba : PixelFormat::Rgb);
        if (!made) return made.failure();
        picture = std::move(*made);
        // Gray where no rows come, should the file end early.
        for (int y = 0; y < picture->height(); ++y) {
          std::uint8_t* row = picture->writableRow(y);
          std::memset(row, 128, picture->stride());
          if (alpha)
            for (std::size_t x = 3; x < picture->stride(); x += 4) row[x] = 255;
        }
        sink.picture = &*picture;
        sink.sixteen = deep(info);
        format = {alpha ? 4u : 3u, sink.sixteen ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        break;
      }
      case JXL_DEC_COLOR_ENCODING: metadata.icc = iccOf(jxl, info); break;
      case JXL_DEC_FRAME:
        // The first frame shown, its layers composited (libjxl's default,
        // as djxl shows it): an animation's later frames are not read.
        if (frameDone) more = false;
        frameStarted = true;
        break;
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
        if (!picture || JxlDecoderSetImageOutCallback(jxl, &format, PixelSink::store, &sink) != JXL_DEC_SUCCESS)
          return kUndecodable;
        break;
      case JXL_DEC_FULL_IMAGE: frameDone = true; break;
      case JXL_DEC_BOX: boxes.begin(jxl, metadata); break;
      case JXL_DEC_BOX_NEED_MORE_OUTPUT: boxes.grow(jxl); break;
      case JXL_DEC_NEED_MORE_INPUT:
        // The whole file was given: after the frame, its end; before, a file
        // cut short, of which libjxl renders what it holds.
        more = false;
        if (frameDone) break;
        if (!frameStarted || !picture) return kEndsEarly;
        JxlDecoderFlushImage(jxl);
        if (!sink.any) return kEndsEarly;
        notes.damage = "its data ends before the picture does";
        break;
      case JXL_DEC_SUCCESS: more = false; break;
      case JXL_DEC_ERROR:
      default: return kUndecodable;
    }
  }
  if (!picture || (!frameDone && notes.damage.empty())) return kEndsEarly;
  boxes.finish(jxl, metadata);
  if (boxes.dropped()) notes.warnings.emplace_back("a metadata box larger than 16 MB was left out");
  picture->setMetadata(std::move(metadata));
  picture->setReadNotes(std::move(notes));
  return std::move(*picture);
}

}  // namespace zelvane

// The JPEG XL module's one exported function: the table of its reader.
namespace {

const zelvane::ReaderModuleTable kTable{zelvane::readJxlHeader, zelvane::decodeJxl};

}  // namespace

extern "C" ZELVANE_MODULE_ENTRY const void* zelvane_jxl_module(std::uint32_t version) {
  return version == zelvane::ReaderModuleTable::kVersion ? &kTable : nullptr;
}
