#include "codec/heif/heif_decoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/exif_box.h"
#include "core/working_memory.h"

namespace zelvane {
namespace {

// libheif's objects, each freed by its owner.
struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
  void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
  void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;
using DecodingOptions = std::unique_ptr<heif_decoding_options, OptionsFree>;

constexpr char kXmpName[] = "http://ns.adobe.com/xap/1.0/";  // its NUL ends the name in the APP1 payload

// What libheif holds at once, for each pixel: its decoded planes (Y, Cb, Cr
// and alpha at up to 4 samples a pixel) and its RGB(A) conversion of them
// (up to 4 samples). A sample is one byte at 8 bits, two beyond.
std::uint64_t libheifBytesPerPixel(int bitsPerSample) {
  const std::uint64_t sampleBytes = bitsPerSample > 8 ? 2 : 1;
  return 4 * sampleBytes + 4 * sampleBytes;
}

Failure failureOf(const heif_error& error) {
  const std::string why = error.message ? error.message : "unknown reason";
  if (error.subcode == heif_suberror_Security_limit_exceeded) return {FailureKind::TooLarge, "it is too large"};
  switch (error.code) {
    case heif_error_Unsupported_filetype:
      return {FailureKind::NotAPicture, "it is not a HEIF or AVIF picture Zelvane reads (" + why + ")"};
    case heif_error_Unsupported_feature:
      return {FailureKind::UnsupportedLayout, "it is a HEIF layout Zelvane does not read (" + why + ")"};
    case heif_error_Memory_allocation_error: return {FailureKind::TooLarge, "it is too large to hold in memory"};
    default: return {FailureKind::Damaged, "the picture data cannot be decoded (" + why + ")"};
  }
}

bool failed(const heif_error& error) { return error.code != heif_error_Ok; }

std::vector<std::uint8_t> metadataBlock(const heif_image_handle* handle, heif_item_id id) {
  std::vector<std::uint8_t> block(heif_image_handle_get_metadata_size(handle, id));
  if (block.empty() || failed(heif_image_handle_get_metadata(handle, id, block.data()))) return {};
  return block;
}

PhotoMetadata metadataOf(const heif_image_handle* handle) {
  PhotoMetadata metadata;
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
  std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
  heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
  for (heif_item_id id : ids) {
    const char* type = heif_image_handle_get_metadata_type(handle, id);
    const char* contentType = heif_image_handle_get_metadata_content_type(handle, id);
    if (metadata.exif.empty() && type && std::strcmp(type, "Exif") == 0) {
      metadata.exif = exifBoxAsApp1(metadataBlock(handle, id));
    } else if (metadata.xmp.empty() && type && std::strcmp(type, "mime") == 0 && contentType &&
               std::strcmp(contentType, "application/rdf+xml") == 0) {
      const std::vector<std::uint8_t> packet = metadataBlock(handle, id);
      if (packet.empty()) continue;
      metadata.xmp.assign(kXmpName, kXmpName + sizeof kXmpName);
      metadata.xmp.insert(metadata.xmp.end(), packet.begin(), packet.end());
    }
  }
  const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
  if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
    metadata.icc.resize(heif_image_handle_get_raw_color_profile_size(handle));
    if (failed(heif_image_handle_get_raw_color_profile(handle, metadata.icc.data()))) metadata.icc.clear();
  }
  return metadata;
}

// Copies libheif's interleaved rows into the picture: 8-bit rows as they are,
// deeper little-endian samples rounded to 8 bits.
void copyRows(const std::uint8_t* plane, int planeStride, int bits, Picture& picture) {
  const std::size_t samples = picture.stride();
  const std::uint32_t top = (std::uint32_t{1} << bits) - 1;
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* from = plane + static_cast<std::ptrdiff_t>(planeStride) * y;
    std::uint8_t* to = picture.writableRow(y);
    if (bits <= 8) {
      std::memcpy(to, from, samples);
      continue;
    }
    for (std::size_t i = 0; i < samples; ++i) {
      const std::uint32_t sample = std::min<std::uint32_t>(from[2 * i] | (from[2 * i + 1] << 8), top);
      to[i] = static_cast<std::uint8_t>((sample * 255 + top / 2) / top);
    }
  }
}

}  // namespace

void startHeifDecoding() { heif_init(nullptr); }

Result<Picture> decodeHeif(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  const Context context(heif_context_alloc());
  if (!context) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  // libheif refuses a side beyond ours while it reads the boxes, a tile's
  // included; the picture as a whole is weighed below.
  heif_context_set_maximum_image_size_limit(context.get(), kMaxPictureSide);
  if (const heif_error error =
          heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
      failed(error))
    return failureOf(error);
  heif_image_handle* primary = nullptr;
  if (const heif_error error = heif_context_get_primary_image_handle(context.get(), &primary); failed(error))
    return failureOf(error);
  const Handle handle(primary);

  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  const int bits = std::max(heif_image_handle_get_luma_bits_per_pixel(handle.get()), 8);
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  if (width <= 0 || height <= 0) return Failure{FailureKind::Damaged, "the picture has no size"};
  // libheif's planes, then our 24- or 32-bit picture beside them; the file's
  // bytes are held throughout.
  DecodeParts parts;
  parts.pixels = std::uint64_t(width) * std::uint64_t(height);
  parts.readerBytesPerPixel = libheifBytesPerPixel(bits);
  parts.pictureBytesPerPixel = alpha ? 4 : 3;
  parts.otherBytes = bytes.size();
  if (std::optional<Failure> refused = budget.refusal(parts.pixels, peakBytes(parts), bytes.size())) return *refused;
  if (bits > 16) return Failure{FailureKind::UnsupportedLayout, "it has more than 16 bits a sample"};

  const heif_chroma chroma = bits > 8
                                 ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                 : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  const DecodingOptions options(heif_decoding_options_alloc());
  heif_image* decoded = nullptr;
  if (const heif_error error = heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
      failed(error))
    return failureOf(error);
  const Image image(decoded);

  int stride = 0;
  const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int planeBits = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
  if (!plane || planeBits < 8 || planeBits > 16 || (planeBits > 8) != (bits > 8))
    return Failure{FailureKind::Damaged, "the picture data cannot be decoded"};
  // The budget was weighed for the size the boxes say; coded data of another
  // size is no picture of this file.
  if (heif_image_get_width(image.get(), heif_channel_interleaved) != width ||
      heif_image_get_height(image.get(), heif_channel_interleaved) != height)
    return Failure{FailureKind::Damaged, "its picture data is not of the size its header says"};
  Result<Picture> picture = Picture::make(width, height, alpha ? PixelFormat::Rgba : PixelFormat::Rgb);
  if (!picture) return picture;
  copyRows(plane, stride, planeBits, *picture);
  picture->setMetadata(metadataOf(handle.get()));
  return picture;
}

}  // namespace zelvane
