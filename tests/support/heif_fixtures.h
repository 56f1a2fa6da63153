#pragma once
// HEIC and AVIF files made in the test: by heif-enc from PNG files written
// here (8 or 16 bits, with or without alpha, with EXIF, XMP and an ICC
// profile), and through libheif's encoder where heif-enc 1.15 cannot (the
// rotation and mirroring boxes; lossless AVIF, as its color matrix option is
// not passed on); and libheif's own RGB decode to compare with.
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/exif_builder.h"
#include "support/png_writer.h"
#include "support/scratch_folder.h"

namespace zelvane {

inline constexpr const char* kHeifEnc = "/usr/bin/heif-enc";

// A picture with a pattern that tells every corner and row from another.
struct HeifSource {
  int width = 24;
  int height = 16;
  int depth = 8;  // 8 or 16 bits a sample
  bool alpha = false;

  int channels() const { return alpha ? 4 : 3; }
  // Sample c of pixel (x, y), within the depth.
  std::uint32_t sample(int x, int y, int c) const {
    const std::uint32_t top = depth == 8 ? 255 : 65535;
    const std::uint32_t values[4] = {
        std::uint32_t(x) * top / std::uint32_t(width - 1), std::uint32_t(y) * top / std::uint32_t(height - 1),
        std::uint32_t((x * 37 + y * 91) % 256) * (top / 255), x < width / 2 ? top : top / 3};
    return values[c];
  }
};

using HeifBytes = std::vector<std::uint8_t>;

// A zlib stream of stored (uncompressed) deflate blocks: libpng takes an ICC
// profile in those where it refuses some of zlib's own small streams.
inline HeifBytes zlibStoredOf(const HeifBytes& data) {
  HeifBytes out{0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
    out.insert(out.end(),
               {static_cast<std::uint8_t>(at + n == data.size()), static_cast<std::uint8_t>(n),
                static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < data.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBigEndian32(out, (b << 16) | a);
  return out;
}

// A valid ICC profile header with no tags (libpng checks the header).
inline HeifBytes testIccProfile() {
  HeifBytes icc;
  putBigEndian32(icc, 256);
  for (const char* field : {"zlvn", "\x04\x30\0\0", "mntr", "RGB ", "XYZ "}) icc.insert(icc.end(), field, field + 4);
  icc.resize(36, 0);
  for (const char* field : {"acsp", "APPL"}) icc.insert(icc.end(), field, field + 4);
  icc.resize(68, 0);
  for (std::uint32_t v : {63190u, 65536u, 54061u}) putBigEndian32(icc, v);  // D50
  icc.insert(icc.end(), {'z', 'l', 'v', 'n'});
  icc.resize(256, 0x11);  // no tags, then a filler the copies must keep
  std::fill(icc.begin() + 128, icc.begin() + 132, 0);
  return icc;
}

inline constexpr const char* kTestXmp =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"zelvane-test\"/>"
    "</rdf:RDF></x:xmpmeta>";
inline constexpr const char* kTestDate = "2023:11:02 09:41:27";

// The source as a PNG with an EXIF block (the date, and orientation 6, which
// a HEIF file must not apply), the XMP packet and the ICC profile.
inline HeifBytes heifSourcePng(const HeifSource& source) {
  std::vector<HeifBytes> rows;
  for (int y = 0; y < source.height; ++y) {
    HeifBytes row;
    for (int x = 0; x < source.width; ++x)
      for (int c = 0; c < source.channels(); ++c) {
        const std::uint32_t v = source.sample(x, y, c);
        if (source.depth == 16) row.push_back(static_cast<std::uint8_t>(v >> 8));
        row.push_back(static_cast<std::uint8_t>(v));
      }
    rows.push_back(row);
  }
  HeifBytes raw;
  for (const HeifBytes& row : rows) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), row.begin(), row.end());
  }
  HeifBytes header;
  putBigEndian32(header, static_cast<std::uint32_t>(source.width));
  putBigEndian32(header, static_cast<std::uint32_t>(source.height));
  header.insert(header.end(),
                {static_cast<std::uint8_t>(source.depth), static_cast<std::uint8_t>(source.alpha ? 6 : 2), 0, 0, 0});
  ExifRecipe exif;
  exif.bigEndian = true;
  exif.orientation = 6;
  exif.dateTime = kTestDate;
  const HeifBytes exifBlock = buildExif(exif);
  HeifBytes iccp{'i', 'c', 'c', 0, 0};
  const HeifBytes profile = zlibStoredOf(testIccProfile());
  iccp.insert(iccp.end(), profile.begin(), profile.end());
  HeifBytes itxt;
  for (const char* part : {"XML:com.adobe.xmp"}) itxt.insert(itxt.end(), part, part + std::strlen(part));
  itxt.insert(itxt.end(), {0, 0, 0, 0, 0});
  itxt.insert(itxt.end(), kTestXmp, kTestXmp + std::strlen(kTestXmp));
  HeifBytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  putPngChunk(png, "IHDR", header);
  putPngChunk(png, "iCCP", iccp);
  putPngChunk(png, "eXIf", HeifBytes(exifBlock.begin() + 6, exifBlock.end()));  // PNG holds the TIFF part only
  putPngChunk(png, "iTXt", itxt);
  putPngChunk(png, "IDAT", zlibStoredOf(raw));
  putPngChunk(png, "IEND", {});
  return png;
}

// What heif-enc writes for the PNG with these options ("" when it fails).
inline HeifBytes heifEncode(const HeifBytes& png, const std::string& options, const ScratchFolder& scratch) {
  writeFile(scratch.file("source.png"), png);
  const std::string output = scratch.file("encoded.heif");
  std::remove(output.c_str());
  const std::string command = std::string(kHeifEnc) + " " + options + " -o " + output + " " +
                              scratch.file("source.png") + " >" + scratch.file("heif-enc.log") + " 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  return readFile(output);
}

// A libheif picture of packed 8-bit R,G,B(,A) rows, top first.
inline heif_image* heifImageOf(int width, int height, bool alpha, const HeifBytes& samples) {
  heif_image* image = nullptr;
  heif_image_create(width, height, heif_colorspace_RGB,
                    alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, width, height, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
  for (int y = 0; y < height; ++y)
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(rowBytes * y), rowBytes, plane + y * stride);
  return image;
}

struct HeifWriteBuffer {
  HeifBytes bytes;
  static heif_error write(heif_context*, const void* data, size_t size, void* self) {
    auto* bytesOut = &static_cast<HeifWriteBuffer*>(self)->bytes;
    bytesOut->insert(bytesOut->end(), static_cast<const std::uint8_t*>(data),
                     static_cast<const std::uint8_t*>(data) + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
  }
};

// Packed 8-bit rows encoded with irot/imir boxes that turn them as EXIF
// orientation `orientation` would: lossless AVIF (R,G,B coded as they are),
// or HEIC at `quality`; with `rawExif` as the Exif item as it is, when given.
inline HeifBytes heifWithOrientation(int width, int height, bool alpha, const HeifBytes& samples, int orientation,
                                     bool losslessAvif, int quality = 90, const HeifBytes& rawExif = {}) {
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(context, losslessAvif ? heif_compression_AV1 : heif_compression_HEVC, &encoder);
  heif_image* image = heifImageOf(width, height, alpha, samples);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(orientation);
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  if (losslessAvif) {
    heif_encoder_set_lossless(encoder, 1);
    heif_encoder_set_parameter(encoder, "chroma", "444");
    nclx->matrix_coefficients = heif_matrix_coefficients_RGB_GBR;
    nclx->full_range_flag = 1;
    heif_image_set_nclx_color_profile(image, nclx);
    options->output_nclx_profile = nclx;
  } else {
    heif_encoder_set_lossy_quality(encoder, quality);
  }
  HeifWriteBuffer buffer;
  heif_writer writer{1, &HeifWriteBuffer::write};
  heif_image_handle* handle = nullptr;
  if (heif_context_encode_image(context, image, encoder, options, &handle).code != heif_error_Ok ||
      (!rawExif.empty() && heif_context_add_generic_metadata(context, handle, rawExif.data(),
                                                             static_cast<int>(rawExif.size()), "Exif", nullptr)
                                   .code != heif_error_Ok) ||
      heif_context_write(context, &writer, &buffer).code != heif_error_Ok)
    buffer.bytes.clear();
  if (handle) heif_image_handle_release(handle);
  heif_nclx_color_profile_free(nclx);
  heif_encoding_options_free(options);
  heif_image_release(image);
  heif_encoder_release(encoder);
  heif_context_free(context);
  return buffer.bytes;
}

// The 8-bit source so encoded.
inline HeifBytes heifWithOrientation(const HeifSource& source, int orientation, bool losslessAvif) {
  HeifBytes samples;
  for (int y = 0; y < source.height; ++y)
    for (int x = 0; x < source.width; ++x)
      for (int c = 0; c < source.channels(); ++c) samples.push_back(static_cast<std::uint8_t>(source.sample(x, y, c)));
  return heifWithOrientation(source.width, source.height, source.alpha, samples, orientation, losslessAvif);
}

// libheif's own decode of the primary picture to interleaved R,G,B(,A), deeper
// samples taken as libheif gives them and rounded to 8 bits here; by its own
// decoders (libde265, dav1d) even where the HEIF module has put ours first.
struct HeifReference {
  int width = 0;
  int height = 0;
  bool alpha = false;
  HeifBytes samples;
};

inline HeifReference libheifDecode(const HeifBytes& file) {
  HeifReference reference;
  heif_context* context = heif_context_alloc();
  heif_image_handle* handle = nullptr;
  heif_image* image = nullptr;
  if (heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr).code == heif_error_Ok &&
      heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
    reference.alpha = heif_image_handle_has_alpha_channel(handle);
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
    const heif_chroma chroma =
        deep ? (reference.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
             : (reference.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    heif_decoding_options* options = heif_decoding_options_alloc();
    const char* mime = heif_get_file_mime_type(file.data(), static_cast<int>(file.size()));
    options->decoder_id = mime && std::string(mime) == "image/avif" ? "dav1d" : "libde265";
    const heif_error decoded = heif_decode_image(handle, &image, heif_colorspace_RGB, chroma, options);
    heif_decoding_options_free(options);
    if (decoded.code == heif_error_Ok) {
      reference.width = heif_image_get_width(image, heif_channel_interleaved);
      reference.height = heif_image_get_height(image, heif_channel_interleaved);
      const double top = std::exp2(heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved)) - 1;
      int stride = 0;
      const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
      const int samplesInRow = reference.width * (reference.alpha ? 4 : 3);
      for (int y = 0; y < reference.height; ++y)
        for (int i = 0; i < samplesInRow; ++i) {
          const std::uint8_t* at = plane + y * stride + (deep ? 2 * i : i);
          reference.samples.push_back(deep ? static_cast<std::uint8_t>(std::lround((at[0] | at[1] << 8) * 255.0 / top))
                                           : at[0]);
        }
    }
  }
  if (image) heif_image_release(image);
  if (handle) heif_image_handle_release(handle);
  heif_context_free(context);
  return reference;
}

}  // namespace zelvane
