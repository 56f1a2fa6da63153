// JPEG encoding over libjpeg into a replacement file.
#include "codec/jpeg_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/jpeg_errors.h"

namespace zelvane {
namespace {

// Plain C memory, so that a jump out of libjpeg leaves it as it was.
struct JpegWriting {
  jpeg_compress_struct info;
  SilentJpegErrors errors;
};

// A segment holds at most 65533 bytes; EXIF and XMP cannot be split, so a
// larger block is left out rather than written broken. An ICC profile is
// split into numbered chunks by libjpeg, at most 255 of them.
constexpr std::size_t kMaxSegmentBody = 65533;
constexpr std::size_t kMaxIccProfile = 255 * std::size_t{65519};

void writeMetadata(jpeg_compress_struct& info, const PhotoMetadata& metadata) {
  for (const std::vector<std::uint8_t>* block : {&metadata.exif, &metadata.xmp}) {
    if (!block->empty() && block->size() <= kMaxSegmentBody)
      jpeg_write_marker(&info, JPEG_APP0 + 1, block->data(), static_cast<unsigned>(block->size()));
  }
  if (!metadata.icc.empty() && metadata.icc.size() <= kMaxIccProfile)
    jpeg_write_icc_profile(&info, metadata.icc.data(), static_cast<unsigned>(metadata.icc.size()));
}

enum class Written { Whole, Failed, Stopped, RowsNotMade };

// One setjmp at the top; the C++ objects it is handed live in the caller's
// frame, the codec's state in `writing`.
Written writeJpeg(JpegWriting& writing, std::FILE* stream, int width, int height, const PhotoMetadata* metadata,
                  int quality, EncoderRows& rows, const std::stop_token& stop) {
  jpeg_compress_struct& info = writing.info;
  if (setjmp(writing.errors.exit)) {
    disarm(writing.errors);
    return Written::Failed;
  }
  arm(writing.errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, stream);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  // Baseline at every quality: the lowest ones would otherwise need 16-bit
  // tables, which only extended-sequential files may carry.
  jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
  jpeg_start_compress(&info, TRUE);
  if (metadata) writeMetadata(info, *metadata);
  while (info.next_scanline < info.image_height) {
    if (stop.stop_requested()) {
      disarm(writing.errors);
      return Written::Stopped;
    }
    // libjpeg only reads the rows it is given.
    JSAMPROW row = const_cast<JSAMPLE*>(rows.row(static_cast<int>(info.next_scanline)));
    if (!row) {
      disarm(writing.errors);
      return Written::RowsNotMade;
    }
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  disarm(writing.errors);
  return Written::Whole;
}

}  // namespace

Outcome writeJpegFile(const std::string& path, const Picture& picture, int quality, const RowFilter& filter,
                      ExistingName existing, const std::stop_token& stop) {
  EncoderRows rows(picture, filter);
  return writeJpegRows(path, picture.width(), picture.height(), picture.metadata(), quality, rows, existing, stop);
}

Outcome writeJpegRows(const std::string& path, int width, int height, const PhotoMetadata* metadata, int quality,
                      EncoderRows& rows, ExistingName existing, const std::stop_token& stop) {
  auto* writing = static_cast<JpegWriting*>(std::calloc(1, sizeof(JpegWriting)));
  if (!writing) return Failure{FailureKind::CannotWrite, std::strerror(ENOMEM)};
  writing->info.err = useSilentErrors(writing->errors);
  Outcome outcome = Done{};
  Result<ReplacementFile> file = beginReplacement(path, existing);
  if (!file) {
    outcome = file.failure();
  } else {
    errno = 0;
    const Written written = writeJpeg(*writing, file->stream, width, height, metadata, quality, rows, stop);
    if (written == Written::Whole) {
      outcome = commitReplacement(*file);
    } else if (written == Written::Stopped) {
      abandonReplacement(*file);
      outcome = Failure{FailureKind::Stopped, "the write was stopped"};
    } else if (written == Written::RowsNotMade) {
      abandonReplacement(*file);
      outcome = Failure{FailureKind::Damaged, kRowsNotMade};
    } else {
      // A write the system refused says why better than libjpeg's guess.
      const int error = std::ferror(file->stream) && errno != 0 ? errno : 0;
      abandonReplacement(*file);
      outcome = error != 0 ? Failure{FailureKind::CannotWrite, std::strerror(error)}
                           : Failure{FailureKind::CannotWrite,
                                     std::string("the JPEG encoder failed (") + writing->errors.message + ")"};
    }
  }
  jpeg_destroy_compress(&writing->info);
  std::free(writing);
  return outcome;
}

}  // namespace zelvane
