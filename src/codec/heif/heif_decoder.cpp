/*
 * Decodes the primary picture of a HEIF or AVIF file to 8-bit RGB or RGBA through libheif, but
 * only after the file's own pre-read has sized it and the budget has accepted it. decodeHeif runs
 * a fixed sequence: pre-read and budget, a libheif context limited in picture side and threads,
 * the primary handle checked against the pre-read size, then a decode to interleaved RGB(A).
 * copyRows and metadataOf then fill the Picture. Every libheif error goes through failureOf, which
 * looks up its subcode in kReasons before falling back on its main code. startHeifDecoding must
 * run once before the first decode, so that libheif is set up and the caller-thread decoders are
 * registered.
 */
#include "codec/heif/heif_decoder.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/exif_box.h"
#include "codec/heif/one_thread_decoders.h"
#include "codec/heif_preread.h"
#include "core/working_memory.h"

namespace zelvane {
namespace {

// libheif's objects, each freed by its owner.
struct ContextFree {
  // Each deleter lets a std::unique_ptr free its libheif object on every early return in
  // decodeHeif, with no explicit release call.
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

// metadataOf copies all sizeof kXmpName bytes, the NUL included, ahead of the packet, so
// metadata.xmp takes the shape of an APP1 XMP payload.
constexpr char kXmpName[] = "http://ns.adobe.com/xap/1.0/";  // its NUL ends the name in the APP1 payload

// libheif's reasons in our words, by what went wrong; the library's own
// text (its internals, a trailing new line) reaches nobody.
struct HeifReason {
  // Matched against heif_error::subcode alone; the main code plays no part in a table lookup.
  heif_suberror_code code;
  FailureKind kind;
  const char* words;
};

// failureOf searches this table front to back and stops at the first row whose subcode matches.
// Several subcodes share one text where a reader could not tell them apart (the three property
// boxes, for example).
constexpr HeifReason kReasons[] = {
    {heif_suberror_End_of_data, FailureKind::Damaged, "it is cut short (its data ends before the picture does)"},
    {heif_suberror_Invalid_box_size, FailureKind::Damaged, "a box in it has a size it cannot have"},
    {heif_suberror_No_ftyp_box, FailureKind::NotAPicture, "it is not a HEIF or AVIF picture (it has no file type box)"},
    {heif_suberror_No_meta_box, FailureKind::Damaged, "it has no meta box, which says what pictures it holds"},
    {heif_suberror_No_hdlr_box, FailureKind::Damaged, "it holds no picture (its meta box has no picture handler)"},
    {heif_suberror_No_pict_handler, FailureKind::Damaged, "it holds no picture (its meta box has no picture handler)"},
    {heif_suberror_No_pitm_box, FailureKind::Damaged, "it names no primary picture"},
    {heif_suberror_No_or_invalid_primary_item, FailureKind::Damaged, "its primary picture is missing"},
    {heif_suberror_No_iloc_box, FailureKind::Damaged, "it does not say where its pictures' data lies"},
    {heif_suberror_No_iinf_box, FailureKind::Damaged, "it has no list of its items"},
    {heif_suberror_No_infe_box, FailureKind::Damaged, "an item in it has no description"},
    {heif_suberror_No_iprp_box, FailureKind::Damaged, "its pictures have no properties"},
    {heif_suberror_No_ipco_box, FailureKind::Damaged, "its pictures have no properties"},
    {heif_suberror_No_ipma_box, FailureKind::Damaged, "its pictures have no properties"},
    {heif_suberror_Ipma_box_references_nonexisting_property, FailureKind::Damaged,
     "an item in it has a property the file does not hold"},
    {heif_suberror_No_properties_assigned_to_item, FailureKind::Damaged, "an item in it has no properties"},
    {heif_suberror_No_hvcC_box, FailureKind::Damaged, "a coded picture in it has no decoder configuration (hvcC)"},
    {heif_suberror_No_av1C_box, FailureKind::Damaged, "a coded picture in it has no decoder configuration (av1C)"},
    {heif_suberror_No_item_data, FailureKind::Damaged, "a picture's data is missing"},
    {heif_suberror_No_idat_box, FailureKind::Damaged, "a picture's data is missing"},
    {heif_suberror_No_iref_box, FailureKind::Damaged, "its pictures' references are missing"},
    {heif_suberror_Nonexisting_item_referenced, FailureKind::Damaged, "it refers to an item it does not hold"},
    {heif_suberror_Invalid_grid_data, FailureKind::Damaged, "its grid is broken"},
    {heif_suberror_Missing_grid_images, FailureKind::Damaged, "tiles of its grid are missing"},
    {heif_suberror_Wrong_tile_image_chroma_format, FailureKind::Damaged, "its grid's tiles differ in their colors"},
    {heif_suberror_Wrong_tile_image_pixel_depth, FailureKind::Damaged, "its grid's tiles differ in their depth"},
    {heif_suberror_Invalid_clean_aperture, FailureKind::Damaged, "its crop (clap) is broken"},
    {heif_suberror_Invalid_overlay_data, FailureKind::Damaged, "its overlay is broken"},
    {heif_suberror_Overlay_image_outside_of_canvas, FailureKind::Damaged, "its overlay lies outside its canvas"},
    {heif_suberror_Auxiliary_image_type_unspecified, FailureKind::Damaged, "an auxiliary picture in it has no type"},
    {heif_suberror_Invalid_image_size, FailureKind::Damaged, "a picture in it has a size it cannot have"},
    {heif_suberror_Invalid_pixi_box, FailureKind::Damaged, "its bit depths (pixi) are broken"},
    {heif_suberror_Invalid_fractional_number, FailureKind::Damaged, "a fraction in it divides by zero"},
    {heif_suberror_Unknown_color_profile_type, FailureKind::Damaged, "its color profile is of an unknown kind"},
    {heif_suberror_Security_limit_exceeded, FailureKind::TooLarge, "it is too large"},
    {heif_suberror_Unsupported_codec, FailureKind::UnsupportedLayout,
     "it is a HEIF layout Zelvane does not read (its pictures are coded in a way Zelvane does not read)"},
    {heif_suberror_Unsupported_image_type, FailureKind::UnsupportedLayout,
     "it is a HEIF layout Zelvane does not read (a kind of picture Zelvane does not read)"},
    {heif_suberror_Unsupported_data_version, FailureKind::UnsupportedLayout,
     "it is a HEIF layout Zelvane does not read (a box of a version Zelvane does not read)"},
    {heif_suberror_Unsupported_bit_depth, FailureKind::UnsupportedLayout,
     "it is a HEIF layout Zelvane does not read (its bit depth)"},
    {heif_suberror_Unsupported_color_conversion, FailureKind::UnsupportedLayout,
     "it is a HEIF layout Zelvane does not read (its colors cannot be turned into RGB)"},
    {heif_suberror_Unsupported_item_construction_method, FailureKind::UnsupportedLayout,
     "it is a HEIF layout Zelvane does not read (its data lies where Zelvane does not look)"},
};

// libheif's own detail, without its kind and subkind ("Invalid input:
// Unspecified: ") and trailing new lines and stops: its first line only.
std::string detailOf(const char* message) {
  // A null message becomes empty, so withDetail then returns our words alone.
  std::string text = message ? message : "";
  text = text.substr(0, text.find('\n'));
  // Two passes drop up to two leading "X: " parts. For example, "Invalid input: Unspecified: Bad
  // box." loses "Invalid input: " and then "Unspecified: ", which leaves "Bad box.". The loop
  // below trims its stop.
  for (int prefix = 0; prefix < 2; ++prefix)
    if (const std::size_t colon = text.find(": "); colon != std::string::npos) text.erase(0, colon + 2);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.' || text.back() == '\r' || text.back() == '\t'))
    text.pop_back();
  return text;
}

// Our words, then libheif's detail when it has one.
std::string withDetail(const std::string& words, const char* message) {
  const std::string detail = detailOf(message);
  // For example, words "the picture data cannot be decoded" with detail "Bad box" give "the
  // picture data cannot be decoded (Bad box)".
  return detail.empty() ? words : words + " (" + detail + ")";
}

// A listed subcode decides the result whatever the main code is. For example, End_of_data is
// always Damaged with the cut-short text. Only unlisted subcodes reach the switch.
Failure failureOf(const heif_error& error) {
  for (const HeifReason& reason : kReasons)
    if (error.subcode == reason.code) return {reason.kind, reason.words};
  switch (error.code) {
    case heif_error_Unsupported_filetype:
      return {FailureKind::NotAPicture, "it is not a HEIF or AVIF picture Zelvane reads"};
    case heif_error_Unsupported_feature:
      return {FailureKind::UnsupportedLayout, withDetail("it is a HEIF layout Zelvane does not read", error.message)};
    case heif_error_Memory_allocation_error: return {FailureKind::TooLarge, "it is too large to hold in memory"};
    // The HEVC or AV1 decoder's own words say nothing to a reader ("Unknown error").
    case heif_error_Decoder_plugin_error:
      return {FailureKind::Damaged, "the picture data cannot be decoded (its HEVC or AV1 data is broken)"};
    default: return {FailureKind::Damaged, withDetail("the picture data cannot be decoded", error.message)};
  }
}

bool failed(const heif_error& error) { return error.code != heif_error_Ok; }

std::vector<std::uint8_t> metadataBlock(const heif_image_handle* handle, heif_item_id id) {
  // Sized by the length libheif reports. A zero-size block, or a read that fails, returns an empty
  // vector, which metadataOf treats as no block.
  std::vector<std::uint8_t> block(heif_image_handle_get_metadata_size(handle, id));
  if (block.empty() || failed(heif_image_handle_get_metadata(handle, id, block.data()))) return {};
  return block;
}

// Fills each field from the first block of its kind that yields bytes; later blocks of the same
// kind are passed over. It also copies an embedded ICC profile when there is one. A field with
// nothing to fill stays empty.
PhotoMetadata metadataOf(const heif_image_handle* handle) {
  PhotoMetadata metadata;
  // A nullptr type filter counts blocks of every type. A negative count becomes an empty id list,
  // so the loop does nothing.
  const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
  std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
  heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
  for (heif_item_id id : ids) {
    const char* type = heif_image_handle_get_metadata_type(handle, id);
    const char* contentType = heif_image_handle_get_metadata_content_type(handle, id);
    // The exif.empty() test means that if an Exif block converts to nothing, a later Exif block
    // can still fill the field.
    if (metadata.exif.empty() && type && std::strcmp(type, "Exif") == 0) {
      metadata.exif = exifBoxAsApp1(metadataBlock(handle, id));
    } else if (metadata.xmp.empty() && type && std::strcmp(type, "mime") == 0 && contentType &&
               std::strcmp(contentType, "application/rdf+xml") == 0) {
      const std::vector<std::uint8_t> packet = metadataBlock(handle, id);
      // An empty or unreadable packet leaves xmp empty, so a later rdf+xml block can still fill
      // it.
      if (packet.empty()) continue;
      metadata.xmp.assign(kXmpName, kXmpName + sizeof kXmpName);
      metadata.xmp.insert(metadata.xmp.end(), packet.begin(), packet.end());
    }
  }
  const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
  // Only the ICC-bearing profile types are copied. An nclx profile has no ICC bytes and leaves icc
  // empty.
  if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
    metadata.icc.resize(heif_image_handle_get_raw_color_profile_size(handle));
    // A failed read empties the buffer instead of leaving zero bytes of the profile's length.
    if (failed(heif_image_handle_get_raw_color_profile(handle, metadata.icc.data()))) metadata.icc.clear();
  }
  return metadata;
}

// Copies libheif's interleaved rows into the picture: 8-bit rows as they are,
// deeper little-endian samples rounded to 8 bits.
void copyRows(const std::uint8_t* plane, int planeStride, int bits, Picture& picture) {
  // Used both as the byte count memcpy copies at 8 bits and as the count of samples converted at
  // greater depths. Each sample then becomes one output byte from two input bytes.
  const std::size_t samples = picture.stride();
  // The largest value at the plane's depth, e.g. 1023 at 10 bits. Samples above it are clamped
  // before scaling.
  const std::uint32_t top = (std::uint32_t{1} << bits) - 1;
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint8_t* from = plane + static_cast<std::ptrdiff_t>(planeStride) * y;
    std::uint8_t* to = picture.writableRow(y);
    if (bits <= 8) {
      std::memcpy(to, from, samples);
      continue;
    }
    for (std::size_t i = 0; i < samples; ++i) {
      // Low byte first, since the decode asked for little-endian interleaved samples.
      const std::uint32_t sample = std::min<std::uint32_t>(from[2 * i] | (from[2 * i + 1] << 8), top);
      // Rounded scaling onto 0..255. At 10 bits, 512 gives (130560 + 511) / 1023 = 128, and 1023
      // gives (260865 + 511) / 1023 = 255.
      to[i] = static_cast<std::uint8_t>((sample * 255 + top / 2) / top);
    }
  }
}

}  // namespace

// heif_init must come before registration, so the caller-thread HEVC and AV1 plugins join
// libheif's decoder list.
void startHeifDecoding() {
  heif_init(nullptr);
  registerOneThreadDecoders();
}

Result<Picture> decodeHeif(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  // Our own reader walks the boxes first: libheif sees no file whose
  // structure would make it recurse, loop or decode far more than the
  // picture, and the decode is weighed by what its decoders will make.
  Result<HeifWeight> weight = preReadHeif(bytes);
  if (!weight) return weight.failure();
  // The refusal uses the pixels the decoders will produce, the peak memory the pre-read estimated
  // and the file size. All of this happens before libheif reads a byte.
  if (std::optional<Failure> refused = budget.refusal(weight->decodedPixels, weight->header.peakBytes, bytes.size()))
    return *refused;
  // A fault the pre-read found is reported only after the budget check, so a file that is both too
  // large and faulty is refused for its size.
  if (weight->fault) return *weight->fault;
  const Context context(heif_context_alloc());
  // A context that cannot be allocated is reported as lack of memory.
  if (!context) return Failure{FailureKind::TooLarge, "it is too large to hold in memory"};
  // libheif refuses a side beyond ours while it reads the boxes, a tile's
  // included; the picture as a whole is weighed below.
  heif_context_set_maximum_image_size_limit(context.get(), kMaxPictureSide);
  // A grid's tiles one after another on this thread, not on libheif's own.
  heif_context_set_max_decoding_threads(context.get(), 0);
  // libheif reads bytes in place, so the span must outlive the context. Handle, DecodingOptions
  // and Image are declared after context, so they are destroyed before it.
  if (const heif_error error =
          heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(), nullptr);
      failed(error))
    return failureOf(error);
  heif_image_handle* primary = nullptr;
  if (const heif_error error = heif_context_get_primary_image_handle(context.get(), &primary); failed(error))
    return failureOf(error);
  // Owned from here on, so every return below releases the handle before the context.
  const Handle handle(primary);

  const int width = heif_image_handle_get_width(handle.get());
  const int height = heif_image_handle_get_height(handle.get());
  // Depths under 8 are raised to 8, so they take the 8-bit chroma and the plain memcpy path in
  // copyRows.
  const int bits = std::max(heif_image_handle_get_luma_bits_per_pixel(handle.get()), 8);
  const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  if (width <= 0 || height <= 0) return Failure{FailureKind::Damaged, "the picture has no size"};
  // The boxes libheif read are those the pre-read weighed.
  if (heif_image_handle_get_ispe_width(handle.get()) != weight->header.size.width ||
      heif_image_handle_get_ispe_height(handle.get()) != weight->header.size.height)
    return Failure{FailureKind::Damaged, "its picture is not of the size its header says"};
  // copyRows handles at most 16 bits a sample, so anything deeper is refused before any decoding.
  if (bits > 16) return Failure{FailureKind::UnsupportedLayout, "it has more than 16 bits a sample"};

  // Above 8 bits the decode asks for 16-bit little-endian samples, which copyRows reads two bytes
  // at a time; otherwise it asks for one byte per sample.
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
  // The plane must agree with the handle on being 8-bit or deeper, because the chroma and the copy
  // path were chosen from bits. For example, a 10-bit handle that yields an 8-bit plane is
  // refused.
  if (!plane || planeBits < 8 || planeBits > 16 || (planeBits > 8) != (bits > 8))
    return Failure{FailureKind::Damaged, "the picture data cannot be decoded"};
  // The budget was weighed for the size the boxes say; coded data of another
  // size is no picture of this file.
  if (heif_image_get_width(image.get(), heif_channel_interleaved) != width ||
      heif_image_get_height(image.get(), heif_channel_interleaved) != height)
    return Failure{FailureKind::Damaged, "its picture data is not of the size its header says"};
  // An output format with alpha follows the handle's alpha plane, matching the chroma requested
  // above. A failure from make is returned as it stands.
  Result<Picture> picture = Picture::make(width, height, alpha ? PixelFormat::Rgba : PixelFormat::Rgb);
  if (!picture) return picture;
  // planeBits, not bits, sets the scaling range, so a 10-bit plane scales against 1023 even when
  // the handle reports a different depth above 8.
  copyRows(plane, stride, planeBits, *picture);
  picture->setMetadata(metadataOf(handle.get()));
  return picture;
}

}  // namespace zelvane
