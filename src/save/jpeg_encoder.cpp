// JPEG encoding over libjpeg into a replacement file.
#include "save/jpeg_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "codec/jpeg_errors.h"
#include "core/errno_text.h"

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

// Ends libjpeg's state and frees the block that holds it; for a block
// libjpeg never started, destroying is a no-op.
struct EndWriting {
  void operator()(JpegWriting* writing) const {
    jpeg_destroy_compress(&writing->info);
    std::free(writing);
  }
};

Failure outOfMemory() { return {FailureKind::CannotWrite, errnoText(ENOMEM)}; }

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
                      ExistingName existing, const std::stop_token& stop, SpareCores* cores) {
  EncoderRows rows(picture, filter, cores);
  return writeJpegRows(path, picture.width(), picture.height(), picture.metadata(), quality, rows, existing, stop);
}

Outcome writeJpegRows(const std::string& path, int width, int height, const PhotoMetadata* metadata, int quality,
                      EncoderRows& rows, ExistingName existing, const std::stop_token& stop) {
  // Both memory checks come before the file is begun: nothing to undo.
  if (!rows.ready()) return outOfMemory();
  const std::unique_ptr<JpegWriting, EndWriting> writing(
      static_cast<JpegWriting*>(std::calloc(1, sizeof(JpegWriting))));
  if (!writing) return outOfMemory();
  writing->info.err = useSilentErrors(writing->errors);
  Result<ReplacementFile> file = ReplacementFile::begin(path, existing);
  if (!file) return file.failure();
  errno = 0;
  // Any way out but a commit drops the file: nothing of it remains.
  switch (writeJpeg(*writing, file->stream(), width, height, metadata, quality, rows, stop)) {
    case Written::Whole: return file->commit();
    case Written::Stopped: return Failure{FailureKind::Stopped, "the write was stopped"};
    case Written::RowsNotMade: return Failure{FailureKind::Damaged, kRowsNotMade};
    case Written::Failed: break;
  }
  // A write the system refused says why better than libjpeg's guess.
  if (std::ferror(file->stream()) && errno != 0) {
    const int error = errno;
    return Failure{FailureKind::CannotWrite, errnoText(error), error};
  }
  return Failure{FailureKind::CannotWrite, std::string("the JPEG encoder failed (") + writing->errors.message + ")"};
}

}  // namespace zelvane
