// JPEG decoding over libjpeg. Each step that calls libjpeg has one setjmp at
// its top and no C++ object with a destructor after it; the picture is made
// between the steps.
#include "codec/jpeg_decoder.h"

#include <cstdlib>
#include <string>

#include "codec/jpeg_errors.h"

namespace zelvane {
namespace {

struct JpegReading {
  jpeg_decompress_struct info;
  SilentJpegErrors errors;
  bool unsupportedColors;
};

// The output color space for each color space a file may have; others
// (JCS_UNKNOWN: 2 components, more than 4) are refused.
bool chooseOutputSpace(J_COLOR_SPACE stored, J_COLOR_SPACE& output) {
  switch (stored) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: output = JCS_RGB; return true;
    case JCS_CMYK:
    case JCS_YCCK: output = JCS_CMYK; return true;
    default: return false;
  }
}

// Header and start of decompression; false when libjpeg refuses the file.
bool startReading(JpegReading& reading, const std::uint8_t* bytes, std::size_t size) {
  jpeg_decompress_struct& info = reading.info;
  if (setjmp(reading.errors.exit)) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (!chooseOutputSpace(info.jpeg_color_space, info.out_color_space)) {
    reading.unsupportedColors = true;
    return false;
  }
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  return true;
}

// Adobe files store CMYK inverted (255 = no ink), so K scales each channel.
void cmykToRgb(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    const unsigned k = in[3];
    out[0] = static_cast<std::uint8_t>(in[0] * k / 255u);
    out[1] = static_cast<std::uint8_t>(in[1] * k / 255u);
    out[2] = static_cast<std::uint8_t>(in[2] * k / 255u);
  }
}

// Every scanline straight into its row of `pixels` (24-bit rows of `stride`
// bytes); false when libjpeg gives up.
bool readRows(JpegReading& reading, std::uint8_t* pixels, std::size_t stride) {
  jpeg_decompress_struct& info = reading.info;
  const bool cmyk = info.out_color_space == JCS_CMYK;
  if (info.output_components != (cmyk ? 4 : 3)) return false;
  if (setjmp(reading.errors.exit)) return false;
  // CMYK rows pass through one buffer from libjpeg's pool, freed with it.
  JSAMPROW cmykRow = nullptr;
  if (cmyk)
    cmykRow = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                        info.output_width * 4, 1)[0];
  while (info.output_scanline < info.output_height) {
    std::uint8_t* out = pixels + stride * info.output_scanline;
    JSAMPROW row = cmyk ? cmykRow : out;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    if (cmyk) cmykToRgb(cmykRow, out, info.output_width);
  }
  jpeg_finish_decompress(&info);
  return true;
}

Failure failureOf(const JpegReading& reading) {
  if (reading.unsupportedColors)
    return {FailureKind::UnsupportedLayout, "its JPEG color layout is not one Zelvane reads"};
  std::string reason = "the JPEG data cannot be decoded";
  if (reading.errors.message[0] != '\0') reason += std::string(" (") + reading.errors.message + ")";
  return {FailureKind::Damaged, reason};
}

}  // namespace

bool looksLikeJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

Result<Picture> decodeJpeg(std::span<const std::uint8_t> bytes) {
  if (!looksLikeJpeg(bytes)) return Failure{FailureKind::NotAPicture, "it is not a JPEG file"};
  // Plain C memory: a longjmp may cross it.
  auto* reading = static_cast<JpegReading*>(std::calloc(1, sizeof(JpegReading)));
  if (!reading) return Failure{FailureKind::TooLarge, "there is not enough memory to read it"};
  reading->info.err = useSilentErrors(reading->errors);
  Result<Picture> picture = Failure{FailureKind::Damaged, ""};
  if (!startReading(*reading, bytes.data(), bytes.size())) {
    picture = failureOf(*reading);
  } else {
    picture = Picture::make(static_cast<int>(reading->info.output_width),
                            static_cast<int>(reading->info.output_height), PixelFormat::Rgb);
    if (picture && !readRows(*reading, picture->writableRow(0), picture->stride()))
      picture = failureOf(*reading);
  }
  jpeg_destroy_decompress(&reading->info);
  std::free(reading);
  return picture;
}

}  // namespace zelvane
