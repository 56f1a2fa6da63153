// JPEG encoding over libjpeg into a replacement file.
#include "codec/jpeg_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "codec/jpeg_errors.h"
#include "codec/replacement_file.h"

namespace zelvane {
namespace {

// Rows go to libjpeg straight from the picture when nothing changes them;
// otherwise each passes through one row buffer from libjpeg's pool.
JSAMPROW rowFor(const Picture& picture, int y, const RowFilter& filter, JSAMPROW buffer) {
  const std::uint8_t* source = picture.row(y);
  if (!picture.hasAlpha() && !filter) return const_cast<JSAMPLE*>(source);
  if (picture.hasAlpha()) flattenRowOverWhite(source, buffer, picture.width());
  else std::memcpy(buffer, source, picture.stride());
  if (filter) filter(buffer, picture.width());
  return buffer;
}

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

// One setjmp at the top; only plain C objects live below it, and the C++
// objects it is handed live in the caller's frame. `message` gets libjpeg's
// reason on failure.
bool writeJpeg(std::FILE* stream, const Picture& picture, int qualityLevel, const RowFilter& filter,
               char (&message)[JMSG_LENGTH_MAX]) {
  jpeg_compress_struct info;
  SilentJpegErrors errors;
  info.err = useSilentErrors(errors);
  if (setjmp(errors.exit)) {
    std::copy(std::begin(errors.message), std::end(errors.message), message);
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, stream);
  info.image_width = static_cast<JDIMENSION>(picture.width());
  info.image_height = static_cast<JDIMENSION>(picture.height());
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 10 * std::clamp(qualityLevel, 0, 10), FALSE);
  jpeg_start_compress(&info, TRUE);
  if (const PhotoMetadata* metadata = picture.metadata()) writeMetadata(info, *metadata);
  const JSAMPROW buffer = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info),
                                                    JPOOL_IMAGE, info.image_width * 3, 1)[0];
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = rowFor(picture, static_cast<int>(info.next_scanline), filter, buffer);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

Outcome writeJpegFile(const std::string& path, const Picture& picture, int qualityLevel,
                      const RowFilter& filter) {
  Result<ReplacementFile> file = beginReplacement(path);
  if (!file) return file.failure();
  char message[JMSG_LENGTH_MAX] = "";
  errno = 0;
  if (!writeJpeg(file->stream, picture, qualityLevel, filter, message)) {
    // A write the system refused says why better than libjpeg's guess.
    const int error = std::ferror(file->stream) && errno != 0 ? errno : 0;
    abandonReplacement(*file);
    if (error != 0) return Failure{FailureKind::CannotWrite, std::strerror(error)};
    return Failure{FailureKind::CannotWrite, std::string("the JPEG encoder failed (") + message + ")"};
  }
  return commitReplacement(*file);
}

}  // namespace zelvane
