#pragma once
// Our JPEG encoder over libjpeg, writing a whole file at once.
#include <stop_token>
#include <string>

#include "core/picture.h"
#include "save/encoder_rows.h"
#include "save/replacement_file.h"

namespace zelvane {

// Writes the picture as a baseline JFIF file at libjpeg's quality (limited to
// 1..100); a 32-bit picture is written flattened over white. The
// picture's EXIF, XMP and ICC profile, when it has them, go into the file. The
// file appears under `path` only when it is complete: a failure leaves no new
// file and any old file under that name untouched, and says why. Something
// already under that name is kept (a NameTaken failure) unless `existing`
// says to replace it. Rows are copied and filtered on a second thread ahead
// of the encoder when one of `cores` is spare. A stop asked for
// while the rows are written ends the write with a Stopped failure and no
// file.
[[nodiscard]] Outcome writeJpegFile(const std::string& path, const Picture& picture, int quality,
                                    const RowFilter& filter = {}, ExistingName existing = ExistingName::Keep,
                                    const std::stop_token& stop = {}, SpareCores* cores = nullptr);

// As writeJpegFile, for a picture of `width` x `height` whose rows `rows`
// makes (with the metadata, when given). When a row cannot be made the write
// ends with no file and kRowsNotMade; when the rows' memory could not be had
// (EncoderRows::ready), it begins no file and fails as the system says of
// memory that cannot be had.
[[nodiscard]] Outcome writeJpegRows(const std::string& path, int width, int height, const PhotoMetadata* metadata,
                                    int quality, EncoderRows& rows, ExistingName existing = ExistingName::Keep,
                                    const std::stop_token& stop = {});

// The reason writeJpegRows gives when the rows' maker failed (the maker's
// owner knows why).
inline constexpr const char* kRowsNotMade = "its rows could not be made";

}  // namespace zelvane
