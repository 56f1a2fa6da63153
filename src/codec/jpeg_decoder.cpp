// JPEG decoding over libjpeg. Each step that calls libjpeg has one setjmp at
// its top and no C++ object with a destructor after it; the picture is made
// between the steps.
#include "codec/jpeg_decoder.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jerror.h>

#include "codec/exif_orientation.h"
#include "codec/jpeg_errors.h"
#include "core/orientation.h"
#include "core/working_memory.h"

namespace zelvane {
namespace {

// Plain C memory, so that a jump out of libjpeg leaves it as it was.
struct JpegReading {
  jpeg_decompress_struct info;  // first: libjpeg's pointer to it is ours too
  SilentJpegErrors errors;
  jpeg_progress_mgr progress;
  int maxScans;
  std::uint64_t maxScanBlocks;
  int scansSeen;
  std::uint64_t scanBlocks;  // the blocks of every scan begun so far
  bool tooManyScans;
  bool tooMuchWork;
  bool unsupportedColors;
  JOCTET* icc;  // malloc'd by libjpeg when the file has a profile
  unsigned int iccLength;
};

// Each scan of a progressive file is a pass over every block of its
// components, whether it holds data or not: a file of thousands of tiny scans
// would keep the program busy for minutes. libjpeg calls this before each
// step of its input, so a scan is weighed before it is decoded.
void weighScans(j_common_ptr codec) {
  auto* reading = reinterpret_cast<JpegReading*>(codec);
  const jpeg_decompress_struct& info = reading->info;
  if (info.input_scan_number == reading->scansSeen) return;
  reading->scansSeen = info.input_scan_number;
  for (int c = 0; c < info.comps_in_scan; ++c)
    reading->scanBlocks +=
        std::uint64_t{info.cur_comp_info[c]->width_in_blocks} * info.cur_comp_info[c]->height_in_blocks;
  reading->tooManyScans = info.input_scan_number > reading->maxScans;
  reading->tooMuchWork = reading->scanBlocks > reading->maxScanBlocks;
  if (reading->tooManyScans || reading->tooMuchWork) leaveCodecStep(codec);
}

constexpr std::uint8_t kExifName[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char kXmpName[] = "http://ns.adobe.com/xap/1.0/";  // with its 0 byte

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

// The header, with the output size it gives; false when libjpeg refuses the
// file.
bool readHeader(JpegReading& reading, const JpegInput& input) {
  jpeg_decompress_struct& info = reading.info;
  if (setjmp(reading.errors.exit)) return disarm(reading.errors);
  arm(reading.errors);
  jpeg_create_decompress(&info);
  if (input.file) jpeg_stdio_src(&info, input.file);
  else jpeg_mem_src(&info, input.bytes.data(), static_cast<unsigned long>(input.bytes.size()));
  // EXIF and XMP live in APP1, the ICC profile in APP2: kept for the saved copy.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  if (!jpeg_read_icc_profile(&info, &reading.icc, &reading.iccLength)) reading.icc = nullptr;
  if (!chooseOutputSpace(info.jpeg_color_space, info.out_color_space)) {
    reading.unsupportedColors = true;
    return disarm(reading.errors);
  }
  info.dct_method = JDCT_ISLOW;
  jpeg_calc_output_dimensions(&info);
  disarm(reading.errors);
  return true;
}

// What libjpeg holds besides the raster: a file of several scans (progressive,
// or a baseline file whose components come in separate scans) keeps the
// coefficients of the whole picture, of every component (four for CMYK),
// until its last scan. libjpeg rounds each component's blocks up to whole
// units of its sampling factors.
std::uint64_t coefficientBlocks(const jpeg_decompress_struct& info) {
  if (!jpeg_has_multiple_scans(const_cast<jpeg_decompress_struct*>(&info))) return 0;
  const auto roundUp = [](std::uint64_t value, int unit) {
    const std::uint64_t u = static_cast<std::uint64_t>(std::max(unit, 1));
    return (value + u - 1) / u * u;
  };
  std::uint64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c) {
    const jpeg_component_info& component = info.comp_info[c];
    blocks += roundUp(component.width_in_blocks, component.h_samp_factor) *
              roundUp(component.height_in_blocks, component.v_samp_factor);
  }
  return blocks;
}

// Starts decompression within `libjpegBytes` of memory, counting scans; for
// a file of several scans this reads them all. False when libjpeg gives up.
bool startDecompress(JpegReading& reading, std::uint64_t libjpegBytes) {
  jpeg_decompress_struct& info = reading.info;
  if (setjmp(reading.errors.exit)) return disarm(reading.errors);
  arm(reading.errors);
  // libjpeg here has no backing store: past this it refuses, never swaps.
  info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(libjpegBytes, LONG_MAX));
  reading.progress.progress_monitor = weighScans;
  info.progress = &reading.progress;
  jpeg_start_decompress(&info);
  disarm(reading.errors);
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

// Every scanline into its place in the upright picture: straight into its
// row when the file is stored upright, otherwise through a row buffer from
// libjpeg's pool (freed with it). False when libjpeg gives up. The picture
// lives in the caller's frame, out of the jump's way.
bool readRows(JpegReading& reading, Picture& upright, int orientation) {
  jpeg_decompress_struct& info = reading.info;
  const bool cmyk = info.out_color_space == JCS_CMYK;
  if (info.output_components != (cmyk ? 4 : 3)) return false;
  if (setjmp(reading.errors.exit)) return disarm(reading.errors);
  arm(reading.errors);
  const j_common_ptr common = reinterpret_cast<j_common_ptr>(&info);
  const JSAMPROW cmykRow = cmyk ? (*info.mem->alloc_sarray)(common, JPOOL_IMAGE, info.output_width * 4, 1)[0] : nullptr;
  const bool direct = orientation == kUpright;
  const JSAMPROW rgbRow =
      direct ? nullptr : (*info.mem->alloc_sarray)(common, JPOOL_IMAGE, info.output_width * 3, 1)[0];
  const PictureSize stored{static_cast<int>(info.output_width), static_cast<int>(info.output_height)};
  while (info.output_scanline < info.output_height) {
    const int y = static_cast<int>(info.output_scanline);
    std::uint8_t* rgb = direct ? upright.writableRow(y) : rgbRow;
    JSAMPROW row = cmyk ? cmykRow : rgb;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    if (cmyk) cmykToRgb(cmykRow, rgb, info.output_width);
    if (!direct) placeStoredRow(upright, orientation, stored, y, rgbRow);
  }
  jpeg_finish_decompress(&info);
  disarm(reading.errors);
  return true;
}

bool startsWith(const jpeg_marker_struct& marker, const void* name, std::size_t length) {
  return marker.data_length >= length && std::memcmp(marker.data, name, length) == 0;
}

// The file's EXIF, XMP and ICC profile as saved by libjpeg.
PhotoMetadata metadataOf(const JpegReading& reading) {
  PhotoMetadata metadata;
  for (jpeg_saved_marker_ptr m = reading.info.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    if (metadata.exif.empty() && startsWith(*m, kExifName, sizeof kExifName))
      metadata.exif.assign(m->data, m->data + m->data_length);
    else if (metadata.xmp.empty() && startsWith(*m, kXmpName, sizeof kXmpName))
      metadata.xmp.assign(m->data, m->data + m->data_length);
  }
  if (reading.icc) metadata.icc.assign(reading.icc, reading.icc + reading.iccLength);
  return metadata;
}

Failure failureOf(const JpegReading& reading) {
  if (reading.tooManyScans)
    return {FailureKind::TooLarge, "it has more than " + std::to_string(reading.maxScans) + " scans"};
  if (reading.tooMuchWork)
    return {FailureKind::TooLarge, "its scans are far more work to decode than a file of its size can need"};
  if (reading.unsupportedColors)
    return {FailureKind::UnsupportedLayout, "its JPEG color layout is not one Zelvane reads"};
  const std::string libjpegSays = std::string(" (") + reading.errors.message + ")";
  switch (reading.errors.manager.msg_code) {
    case JERR_SOF_UNSUPPORTED:
    case JERR_BAD_PRECISION:
    case JERR_NOT_COMPILED:
    case JERR_ARITH_NOTIMPL:
      return {FailureKind::UnsupportedLayout, "it is a kind of JPEG file Zelvane does not read" + libjpegSays};
    case JERR_NO_BACKING_STORE:
    case JERR_OUT_OF_MEMORY: return {FailureKind::TooLarge, "it is too large for the memory available"};
    default: return {FailureKind::Damaged, "the JPEG data cannot be decoded" + libjpegSays};
  }
}

}  // namespace

bool looksLikeJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

Result<Picture> decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeBudget& budget) {
  if (!looksLikeJpeg(bytes)) return Failure{FailureKind::NotAPicture, "it is not a JPEG file"};
  return decodeJpeg(JpegInput{bytes, nullptr, bytes.size()}, budget);
}

Result<Picture> decodeJpeg(const JpegInput& input, const DecodeBudget& budget) {
  auto* reading = static_cast<JpegReading*>(std::calloc(1, sizeof(JpegReading)));
  if (!reading) return Failure{FailureKind::TooLarge, "there is not enough memory to read it"};
  reading->info.err = useSilentErrors(reading->errors);
  reading->maxScans = budget.maxScans;
  reading->maxScanBlocks = budget.maxScanBlocks(input.size);
  Result<Picture> picture = Failure{FailureKind::Damaged, ""};
  if (!readHeader(*reading, input)) {
    picture = failureOf(*reading);
  } else {
    const jpeg_decompress_struct& info = reading->info;
    const PictureSize stored{static_cast<int>(info.output_width), static_cast<int>(info.output_height)};
    // libjpeg writes into our picture; its row buffers and tables take far
    // less than 16 MB.
    DecodeParts parts;
    parts.pixels = std::uint64_t{info.output_width} * info.output_height;
    parts.coefficientBlocks = coefficientBlocks(info);
    parts.otherBytes = (std::uint64_t{16} << 20) + input.bytes.size();
    const std::uint64_t working = peakBytes(parts);
    // Checked from the header, before libjpeg or we allocate for the picture.
    if (std::optional<Failure> refused = budget.refusal(parts.pixels, working, input.size)) {
      picture = *refused;
    } else if (!startDecompress(*reading, working - parts.pixels * parts.pictureBytesPerPixel)) {
      picture = failureOf(*reading);
    } else {
      // A phone turned on its side stores its rows sideways and says so in
      // EXIF: the picture is made upright here, and its EXIF then says so.
      PhotoMetadata metadata = metadataOf(*reading);
      const int orientation = exifOrientation(metadata.exif);
      setExifUpright(metadata.exif);
      const PictureSize size = uprightSize(stored, orientation);
      picture = Picture::make(size.width, size.height, PixelFormat::Rgb);
      if (picture && !readRows(*reading, *picture, orientation)) picture = failureOf(*reading);
      if (picture) picture->setMetadata(std::move(metadata));
    }
  }
  std::free(reading->icc);
  jpeg_destroy_decompress(&reading->info);
  std::free(reading);
  return picture;
}

}  // namespace zelvane
