/*
 * Gives libheif two decoder plugins, HEVC through libde265 and AV1 through dav1d, that decode on
 * the calling thread without worker threads. libheif drives each plugin through a table of
 * callbacks: new, push of the coded data, decode, free. Decode turns the codec's planes into a
 * YCbCr or monochrome heif_image, copying rows with addPlane and attaching the coded colour
 * description with setColors. Both plugins claim priority 200 for their own format only, so
 * libheif picks them ahead of its built-in decoders.
 */
#include "codec/heif/one_thread_decoders.h"

#include <dav1d/dav1d.h>
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "core/picture.h"

namespace zelvane {
namespace {

// Above libheif's own decoders (dav1d 150, libde265 100, libaom 50).
constexpr int kPriority = 200;

// Errors returned to libheif reach failureOf in decodeHeif. kCutShort's End_of_data subcode gives
// the cut-short text, kUndecodable gives the broken HEVC or AV1 text, and kNoMemory gives
// TooLarge.
constexpr heif_error kOk{heif_error_Ok, heif_suberror_Unspecified, "Success"};
constexpr heif_error kUndecodable{heif_error_Decoder_plugin_error, heif_suberror_Unspecified, ""};
constexpr heif_error kCutShort{heif_error_Decoder_plugin_error, heif_suberror_End_of_data, ""};
constexpr heif_error kNoMemory{heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};

bool failed(const heif_error& error) { return error.code != heif_error_Ok; }

// A plane of `width` x `height` samples of `bits` each, copied row by row.
heif_error addPlane(heif_image* image, heif_channel channel, int width, int height, int bits, const std::uint8_t* from,
                    std::ptrdiff_t fromStride) {
  // A non-positive size is refused before heif_image_add_plane sees it. Its Invalid_image_size
  // subcode maps to a Damaged reason in failureOf's table.
  if (width <= 0 || height <= 0) return {heif_error_Decoder_plugin_error, heif_suberror_Invalid_image_size, ""};
  if (const heif_error error = heif_image_add_plane(image, channel, width, height, bits); failed(error)) return error;
  int toStride = 0;
  std::uint8_t* to = heif_image_get_plane(image, channel, &toStride);
  // One byte per sample up to 8 bits, two from 9 to 16. For example, width 100 at 10 bits copies
  // 200 bytes per row.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * ((bits + 7) / 8);
  // Copied row by row because the codec's stride and libheif's stride may differ. Only rowBytes of
  // each row are copied, so any padding is left alone.
  for (int y = 0; y < height; ++y) std::memcpy(to + std::ptrdiff_t{toStride} * y, from + fromStride * y, rowBytes);
  return kOk;
}

// The colors the coded data declares, which libheif uses where the file has
// no colr box. A value libheif does not know is a warning on the picture,
// as its own decoders make it.
void setColors(heif_image* image, int primaries, int transfer, int matrix, bool fullRange) {
  // If allocation fails, the picture simply carries no nclx description.
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  if (!nclx) return;
  // All three setters run whatever happens, so a rejected primaries value does not stop transfer
  // or matrix from being set. Each rejection is recorded as a warning, not a failure.
  for (const heif_error& error :
       {heif_nclx_color_profile_set_color_primaries(nclx, static_cast<std::uint16_t>(primaries)),
        heif_nclx_color_profile_set_transfer_characteristics(nclx, static_cast<std::uint16_t>(transfer)),
        heif_nclx_color_profile_set_matrix_coefficients(nclx, static_cast<std::uint16_t>(matrix))})
    if (failed(error)) heif_image_add_decoding_warning(image, error);
  nclx->full_range_flag = fullRange;
  heif_image_set_nclx_color_profile(image, nclx);
  heif_nclx_color_profile_free(nclx);
}

heif_error imageOf(int width, int height, heif_chroma chroma, heif_image** image) {
  // Monochrome chroma takes the monochrome colourspace; every other chroma takes YCbCr.
  return heif_image_create(width, height,
                           chroma == heif_chroma_monochrome ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                           chroma, image);
}

void strictOrNot(void*, int) {}  // these decoders say a fault the same way either way

// ---- HEVC: libde265 with no worker threads, which decodes in de265_decode.

const char* hevcName() { return "libde265 HEVC decoder on the caller's thread"; }
// Paired with hevcStop, so libde265's global setup is balanced across libheif's plugin init and
// deinit.
void hevcStart() { de265_init(); }
void hevcStop() { de265_free(); }
// Returns 0 for any other format, so libheif never offers this plugin AV1 or other data.
int hevcPriority(heif_compression_format format) { return format == heif_compression_HEVC ? kPriority : 0; }

heif_error hevcNew(void** decoder) {
  de265_decoder_context* context = de265_new_decoder();
  // A null context from libde265 is reported as lack of memory.
  if (!context) return kNoMemory;
  *decoder = context;
  return kOk;
}

void hevcFree(void* decoder) { de265_free_decoder(static_cast<de265_decoder_context*>(decoder)); }

// libheif hands the parameter sets, then the picture's data: NAL units each
// after its size in 4 bytes.
heif_error hevcPush(void* decoder, const void* data, std::size_t size) {
  // Each unit is a 4-byte big-endian length followed by its bytes. For example, 00 00 00 05 then
  // five bytes pushes one NAL of length 5 and leaves at at 9.
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::size_t at = 0; at < size;) {
    // Fewer than 4 bytes left cannot hold a length prefix, so the data counts as cut short.
    if (size - at < 4) return kCutShort;
    const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                 std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    at += 4;
    // Checked against the bytes remaining before at moves past the unit. The INT_MAX bound exists
    // because de265_push_NAL takes an int length.
    if (length > size - at || length > INT_MAX) return kCutShort;
    // Any push result other than DE265_OK is reported as lack of memory.
    if (de265_push_NAL(static_cast<de265_decoder_context*>(decoder), bytes + at, static_cast<int>(length), 0,
                       nullptr) != DE265_OK)
      return kNoMemory;
    at += length;
  }
  return kOk;
}

heif_error hevcImage(const de265_image* picture, heif_image** out) {
  const de265_chroma format = de265_get_chroma_format(picture);
  // Any libde265 format other than mono, 4:2:0 or 4:2:2 is taken as 4:4:4.
  const heif_chroma chroma = format == de265_chroma_mono  ? heif_chroma_monochrome
                             : format == de265_chroma_420 ? heif_chroma_420
                             : format == de265_chroma_422 ? heif_chroma_422
                                                          : heif_chroma_444;
  heif_image* image = nullptr;
  if (const heif_error error =
          imageOf(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0), chroma, &image);
      failed(error))
    return error;
  const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  // The luma depth is the image's depth. A chroma plane of another depth keeps the
  // Unsupported_color_conversion error set below and is not copied.
  const int bits = de265_get_bits_per_pixel(picture, 0);
  for (int c = 0; c < (chroma == heif_chroma_monochrome ? 1 : 3); ++c) {
    heif_error error{heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion, ""};
    int stride = 0;
    const std::uint8_t* plane = de265_get_image_plane(picture, c, &stride);
    if (de265_get_bits_per_pixel(picture, c) == bits)
      error = addPlane(image, channels[c], de265_get_image_width(picture, c), de265_get_image_height(picture, c), bits,
                       plane, stride);
    if (failed(error)) {
      // Released here because *out is set only on success, so libheif never receives a half-filled
      // image.
      heif_image_release(image);
      return error;
    }
  }
  setColors(image, de265_get_image_colour_primaries(picture), de265_get_image_transfer_characteristics(picture),
            de265_get_image_matrix_coefficients(picture), de265_get_image_full_range_flag(picture) != 0);
  *out = image;
  return kOk;
}

// The last picture the data makes: an item holds one.
heif_error hevcDecode(void* decoder, heif_image** out) {
  auto* context = static_cast<de265_decoder_context*>(decoder);
  *out = nullptr;
  // Flushing tells libde265 that no more data follows, so de265_decode can finish the last
  // picture.
  if (de265_flush_data(context) != DE265_OK) return kUndecodable;
  heif_image* image = nullptr;
  // Loops while de265_decode reports more work. A decode error ends the loop but keeps any picture
  // already converted.
  for (int more = 1; more;) {
    more = 0;
    if (de265_decode(context, &more) != DE265_OK) break;
    const de265_image* picture = de265_get_next_picture(context);
    if (!picture) continue;
    // Only the latest picture is kept; an earlier one is released before it is replaced.
    if (image) heif_image_release(image);
    image = nullptr;
    const heif_error error = hevcImage(picture, &image);
    // The libde265 picture is released after hevcImage has copied its planes, whether or not that
    // succeeded.
    de265_release_next_picture(context);
    if (failed(error)) return error;
  }
  if (!image) return kUndecodable;
  *out = image;
  return kOk;
}

// Plugin API version 3. The fields follow libheif's order: name, init, deinit, priority, new,
// free, push, decode, strictness setter, id.
const heif_decoder_plugin kHevcPlugin{3,        hevcName, hevcStart,  hevcStop,    hevcPriority,    hevcNew,
                                      hevcFree, hevcPush, hevcDecode, strictOrNot, kOneThreadHevcId};

// ---- AV1: dav1d with one thread and no frames in flight.

struct Av1Decoder {
  // Opened by av1New and closed by av1Free.
  Dav1dContext* context = nullptr;
  // Holds the bytes from the latest av1Push until dav1d_send_data consumes them; its sz falls to 0
  // once everything has been sent.
  Dav1dData data{};
};

const char* av1Name() { return "dav1d AV1 decoder on the caller's thread"; }
void av1Start() {}
void av1Stop() {}
int av1Priority(heif_compression_format format) { return format == heif_compression_AV1 ? kPriority : 0; }

heif_error av1New(void** decoder) {
  Dav1dSettings settings;
  dav1d_default_settings(&settings);
  // One thread and a frame delay of 1 keep dav1d from starting worker threads or holding frames
  // back. all_layers 0 outputs only the highest spatial layer.
  settings.n_threads = 1;
  settings.max_frame_delay = 1;
  settings.all_layers = 0;
  // dav1d refuses any frame whose area exceeds kMaxPictureSide squared, matching the side limit
  // decodeHeif gives libheif.
  settings.frame_size_limit = static_cast<unsigned>(kMaxPictureSide) * kMaxPictureSide;
  auto* av1 = new Av1Decoder;
  // On failure the wrapper is deleted and nothing is handed to libheif.
  if (dav1d_open(&av1->context, &settings) != 0) {
    delete av1;
    return kNoMemory;
  }
  *decoder = av1;
  return kOk;
}

void av1Free(void* decoder) {
  auto* av1 = static_cast<Av1Decoder*>(decoder);
  // Any data not yet sent is released before the context closes.
  dav1d_data_unref(&av1->data);
  dav1d_close(&av1->context);
  delete av1;
}

heif_error av1Push(void* decoder, const void* data, std::size_t size) {
  auto* av1 = static_cast<Av1Decoder*>(decoder);
  // Any earlier data is dropped before this push is copied into a buffer dav1d owns.
  dav1d_data_unref(&av1->data);
  std::uint8_t* to = dav1d_data_create(&av1->data, size);
  if (!to) return kNoMemory;
  std::memcpy(to, data, size);
  return kOk;
}

heif_error av1Image(const Dav1dPicture& picture, heif_image** out) {
  heif_chroma chroma = heif_chroma_420;
  // Any layout outside these four is refused as undecodable.
  switch (picture.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I400: chroma = heif_chroma_monochrome; break;
    case DAV1D_PIXEL_LAYOUT_I420: chroma = heif_chroma_420; break;
    case DAV1D_PIXEL_LAYOUT_I422: chroma = heif_chroma_422; break;
    case DAV1D_PIXEL_LAYOUT_I444: chroma = heif_chroma_444; break;
    default: return kUndecodable;
  }
  const int width = picture.p.w, height = picture.p.h;
  heif_image* image = nullptr;
  if (const heif_error error = imageOf(width, height, chroma, &image); failed(error)) return error;
  // Chroma planes are halved across (4:2:0, 4:2:2) and down (4:2:0), rounded up.
  const int chromaWidth = chroma == heif_chroma_444 ? width : (width + 1) / 2;
  // For example, a 5x3 picture at 4:2:0 gives 3x2 chroma planes, and at 4:2:2 it gives 3x3.
  const int chromaHeight = chroma == heif_chroma_420 ? (height + 1) / 2 : height;
  const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  for (int c = 0; c < (chroma == heif_chroma_monochrome ? 1 : 3); ++c) {
    const heif_error error =
        addPlane(image, channels[c], c == 0 ? width : chromaWidth, c == 0 ? height : chromaHeight, picture.p.bpc,
                 static_cast<const std::uint8_t*>(picture.data[c]), picture.stride[c == 0 ? 0 : 1]);
    if (failed(error)) {
      heif_image_release(image);
      return error;
    }
  }
  // Colours come from the sequence header that dav1d attaches to the picture.
  setColors(image, picture.seq_hdr->pri, picture.seq_hdr->trc, picture.seq_hdr->mtrx,
            picture.seq_hdr->color_range != 0);
  *out = image;
  return kOk;
}

// The data is sent whole; once sent, dav1d is asked once more with nothing
// left (drained) before a missing picture is a fault.
heif_error av1Decode(void* decoder, heif_image** out) {
  auto* av1 = static_cast<Av1Decoder*>(decoder);
  *out = nullptr;
  Dav1dPicture picture{};
  for (bool drained = false;;) {
    // Each pass sends whatever remains. EAGAIN means dav1d must hand out a picture before it takes
    // more; any other negative result is a failure.
    const int sent = dav1d_send_data(av1->context, &av1->data);
    if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) return kUndecodable;
    // 0 means a picture is ready. EAGAIN means dav1d needs more data or another pass.
    const int got = dav1d_get_picture(av1->context, &picture);
    if (got == 0) break;
    if (got != DAV1D_ERR(EAGAIN) || drained) return kUndecodable;
    // drained becomes true once data.sz is 0, meaning dav1d took every byte. One more pass
    // follows, and a further EAGAIN then ends in kUndecodable.
    drained = av1->data.sz == 0;
  }
  const heif_error error = av1Image(picture, out);
  // The dav1d picture is unreferenced after av1Image has copied it, whether or not that succeeded.
  dav1d_picture_unref(&picture);
  return error;
}

const heif_decoder_plugin kAv1Plugin{3,       av1Name, av1Start,  av1Stop,     av1Priority,    av1New,
                                     av1Free, av1Push, av1Decode, strictOrNot, kOneThreadAv1Id};

}  // namespace

// Called from startHeifDecoding right after heif_init, once per process.
void registerOneThreadDecoders() {
  heif_register_decoder_plugin(&kHevcPlugin);
  heif_register_decoder_plugin(&kAv1Plugin);
}

}  // namespace zelvane
