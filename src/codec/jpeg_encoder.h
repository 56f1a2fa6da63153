#pragma once
// Our JPEG encoder over libjpeg, writing a whole file at once.
#include <string>

#include "codec/encoder_rows.h"
#include "codec/replacement_file.h"
#include "core/picture.h"

namespace zelvane {

// Writes the picture as a baseline JFIF file at quality 10 x level (level
// limited to 0..10); a 32-bit picture is written flattened over white. The
// picture's EXIF, XMP and ICC profile, when it has them, go into the file. The
// file appears under `path` only when it is complete: a failure leaves no new
// file and any old file under that name untouched, and says why. Something
// already under that name is kept (a NameTaken failure) unless `existing`
// says to replace it. Rows are copied and filtered on a second thread ahead
// of the encoder where the machine has a core to spare.
[[nodiscard]] Outcome writeJpegFile(const std::string& path, const Picture& picture,
                                    int qualityLevel, const RowFilter& filter = {},
                                    ExistingName existing = ExistingName::Keep);

}  // namespace zelvane
