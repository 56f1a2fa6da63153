// JPEG decoding over libjpeg. Each step that calls libjpeg has one setjmp at
// its top and no C++ object with a destructor after it; the picture is made
// between the steps.
#include "codec/jpeg_decoder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <jerror.h>

#include "codec/exif_orientation.h"
#include "codec/jpeg_errors.h"
#include "codec/jpeg_scan_weight.h"
#include "core/errno_text.h"
#include "core/orientation.h"
#include "core/working_memory.h"

namespace zelvane {

// Plain C memory, so that a jump out of libjpeg leaves it as it was.
struct JpegReading {
  jpeg_decompress_struct info;  // first: libjpeg's pointer to it is ours too
  SilentJpegErrors errors;
  jpeg_progress_mgr progress;
  JpegScanWeight scans;  // of every scan begun so far
  int scansSeen;
  const std::stop_token* stop;  // the budget's, held by the reader
  bool stopped;
  bool unsupportedColors;
  JOCTET* icc;  // malloc'd by libjpeg when the file has a profile
  unsigned int iccLength;
  JSAMPROW cmykRow;  // from libjpeg's pool, for a CMYK file
};

namespace {

// Each scan of a progressive file is a pass over every block of its
// components, whether it holds data or not: a file of thousands of tiny scans
// would keep the program busy for minutes. libjpeg calls this before each
// step of its input (a row of blocks) and each call for rows, so a scan is
// weighed before it is decoded, and a stop is seen within a band of rows.
void weighScans(j_common_ptr codec) {
  auto* reading = reinterpret_cast<JpegReading*>(codec);
  reading->stopped = reading->stop && reading->stop->stop_requested();
  if (reading->stopped) leaveCodecStep(codec);
  const jpeg_decompress_struct& info = reading->info;
  if (info.input_scan_number == reading->scansSeen) return;
  reading->scansSeen = info.input_scan_number;
  JpegScan scan;
  scan.number = info.input_scan_number;
  for (int c = 0; c < info.comps_in_scan; ++c)
    scan.blocks += std::uint64_t{info.cur_comp_info[c]->width_in_blocks} * info.cur_comp_info[c]->height_in_blocks;
  scan.arithmetic = info.arith_code != 0;
  scan.progressive = info.progressive_mode != 0;
  scan.bandStart = info.Ss;
  scan.bandEnd = info.Se;
  if (!weighScan(reading->scans, scan)) leaveCodecStep(codec);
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
  const bool cmyk = info.out_color_space == JCS_CMYK;
  if (info.output_components != (cmyk ? 4 : 3)) return disarm(reading.errors);
  if (cmyk)
    reading.cmykRow =
        (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * 4, 1)[0];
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

// The next `count` scanlines as R,G,B rows, `stride` bytes apart; runs
// inside a step (a libjpeg error leaves through its setjmp).
bool readScanlinesInStep(JpegReading& reading, std::uint8_t* rgb, std::size_t stride, int count) {
  jpeg_decompress_struct& info = reading.info;
  for (int i = 0; i < count; ++i, rgb += stride) {
    JSAMPROW row = reading.cmykRow ? reading.cmykRow : rgb;
    if (jpeg_read_scanlines(&info, &row, 1) != 1) return false;
    if (reading.cmykRow) cmykToRgb(reading.cmykRow, rgb, info.output_width);
  }
  return true;
}

// As above, as a step of its own. False when libjpeg gives up.
bool readScanlines(JpegReading& reading, std::uint8_t* rgb, std::size_t stride, int count) {
  if (setjmp(reading.errors.exit)) return disarm(reading.errors);
  arm(reading.errors);
  const bool read = readScanlinesInStep(reading, rgb, stride, count);
  disarm(reading.errors);
  return read;
}

bool finishDecompress(JpegReading& reading) {
  if (setjmp(reading.errors.exit)) return disarm(reading.errors);
  arm(reading.errors);
  jpeg_finish_decompress(&reading.info);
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

// What libjpeg warned of while it read the picture.
ReadNotes notesOf(const SilentJpegErrors& errors) {
  ReadNotes notes;
  if (errors.damage[0] != '\0')
    notes.damage =
        std::string(errors.endedEarly ? "its data ends before the picture does" : "parts of its data are corrupt") +
        " (libjpeg: " + errors.damage + ")";
  if (errors.warning[0] != '\0') notes.warnings.push_back(std::string("libjpeg: ") + errors.warning);
  return notes;
}

Failure failureOf(const JpegReading& reading) {
  if (reading.stopped) return {FailureKind::Stopped, "the run was stopped"};
  if (reading.scans.tooManyScans || reading.scans.tooMuchWork) return scanWeightFailure(reading.scans);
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
  Result<std::unique_ptr<JpegRowReader>> reader = JpegRowReader::open(input, budget, JpegHolding::WholePicture);
  if (!reader) return reader.failure();
  return (*reader)->readPicture();
}

Result<std::unique_ptr<JpegRowReader>> JpegRowReader::open(const JpegInput& input, const DecodeBudget& budget,
                                                           JpegHolding holding, OwnedStream ownedFile) {
  std::unique_ptr<JpegRowReader> reader(new JpegRowReader);
  reader->ownedFile_ = std::move(ownedFile);
  reader->input_ = input.file;
  reader->budget_ = budget;
  reader->reading_.reset(static_cast<JpegReading*>(std::calloc(1, sizeof(JpegReading))));
  if (!reader->reading_) return Failure{FailureKind::TooLarge, "there is not enough memory to read it"};
  JpegReading* reading = reader->reading_.get();
  reading->info.err = useSilentErrors(reading->errors);
  reading->scans = scanWeightFor(budget, input.size);
  reading->stop = reader->budget_.stop;
  errno = 0;
  const bool headerRead = readHeader(*reading, input);
  reader->noteReadError();
  if (!headerRead) return reader->failure();
  const jpeg_decompress_struct& info = reading->info;
  reader->stored_ = {static_cast<int>(info.output_width), static_cast<int>(info.output_height)};
  const std::uint64_t pixels = std::uint64_t{info.output_width} * info.output_height;
  // A photo stored sideways is made upright whole, so its raster is counted
  // from the header's EXIF, before libjpeg or we allocate for the picture.
  reader->rasterCounted_ =
      holding == JpegHolding::WholePicture || exifOrientation(metadataOf(*reading).exif) != kUpright;
  // libjpeg's coefficients of every component for a file of several scans,
  // its row buffers and tables (far less than 16 MB), the file when held.
  DecodeParts parts;
  parts.pixels = pixels;
  parts.pictureBytesPerPixel = reader->rasterCounted_ ? 3 : 0;
  parts.coefficientBlocks = coefficientBlocks(info);
  parts.otherBytes = (std::uint64_t{16} << 20) + input.bytes.size();
  const std::uint64_t working = peakBytes(parts);
  if (std::optional<Failure> refused = budget.refusal(pixels, working, input.size)) return *refused;
  errno = 0;
  const bool started = startDecompress(*reading, working - pixels * parts.pictureBytesPerPixel);
  reader->noteReadError();
  if (!started) return reader->failure();
  // A phone turned on its side stores its rows sideways and says so in EXIF:
  // the picture is made upright, and its EXIF then says so.
  reader->metadata_ = metadataOf(*reading);
  reader->orientation_ = exifOrientation(reader->metadata_.exif);
  setExifUpright(reader->metadata_.exif);
  return reader;
}

void JpegRowReader::EndReading::operator()(JpegReading* reading) const {
  std::free(reading->icc);
  jpeg_destroy_decompress(&reading->info);
  std::free(reading);
}

JpegRowReader::~JpegRowReader() = default;

void JpegRowReader::noteReadError() {
  if (!readError_ && input_ && std::ferror(input_)) readError_ = errno != 0 ? errno : EIO;
}

bool JpegRowReader::readRows(std::uint8_t* rgb, std::size_t stride, int count) {
  errno = 0;
  const bool read = readScanlines(*reading_, rgb, stride, count);
  noteReadError();
  return read;
}

bool JpegRowReader::finish() {
  errno = 0;
  const bool finished = finishDecompress(*reading_);
  noteReadError();
  if (!finished) return false;
  // A read the system refused says why better than libjpeg's guess.
  if (readError_) {
    readFailure_ = Failure{FailureKind::CannotRead, errnoText(*readError_)};
    return false;
  }
  return true;
}

ReadNotes JpegRowReader::notes() const { return notesOf(reading_->errors); }

Failure JpegRowReader::failure() const { return readFailure_ ? *readFailure_ : failureOf(*reading_); }

Result<Picture> JpegRowReader::readPicture() {
  const jpeg_decompress_struct& info = reading_->info;
  if (!rasterCounted_) {
    DecodeParts parts;
    parts.pixels = std::uint64_t{info.output_width} * info.output_height;
    parts.coefficientBlocks = coefficientBlocks(info);
    parts.otherBytes = std::uint64_t{16} << 20;
    const std::uint64_t bytes = peakBytes(parts);
    if (bytes > budget_.maxBytes) return budget_.tooLarge(bytes, budget_.maxBytes);
    rasterCounted_ = true;
  }
  const PictureSize size = uprightSize(stored_, orientation_);
  Result<Picture> picture = Picture::make(size.width, size.height, PixelFormat::Rgb);
  if (!picture) return picture;
  if (orientation_ == kUpright) {
    if (!readRows(picture->writableRow(0), picture->stride(), stored_.height)) return failure();
  } else {
    // Each band of stored rows into its place in the upright picture.
    constexpr int kBandRows = 32;
    const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(stored_.width);
    const std::unique_ptr<std::uint8_t[]> band(new (std::nothrow) std::uint8_t[rowBytes * kBandRows]);
    if (!band) return Failure{FailureKind::TooLarge, "there is not enough memory to read it"};
    for (int y = 0; y < stored_.height; y += kBandRows) {
      const int count = std::min(kBandRows, stored_.height - y);
      if (!readRows(band.get(), rowBytes, count)) return failure();
      placeStoredRows(*picture, orientation_, stored_, y, count, band.get(), rowBytes);
    }
  }
  if (!finish()) return failure();
  picture->setMetadata(metadata_);
  picture->setReadNotes(notes());
  return picture;
}

}  // namespace zelvane
