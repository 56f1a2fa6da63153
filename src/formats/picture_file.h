#pragma once
// Opening a picture file: its bytes are read whole and the format is known by
// the content, never by the name.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "codec/jpeg_decoder.h"
#include "formats/other_formats.h"
#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

// The picture the bytes hold (BMP, JPEG, or one of the other formats when
// readers for them are given), or why not.
[[nodiscard]] Result<Picture> decodePicture(std::span<const std::uint8_t> bytes, const DecodeBudget& budget = {},
                                            const OtherFormats* others = nullptr);

// The picture in the file, or why not: the system's reason when it cannot be
// read, "not a picture" when no reader takes it, "too large" beyond the
// budget of the memory available now.
[[nodiscard]] Result<Picture> loadPictureFile(const std::string& path, const OtherFormats* others = nullptr);
// As above, within the budget given.
[[nodiscard]] Result<Picture> loadPictureFile(const std::string& path, const OtherFormats* others,
                                              const DecodeBudget& budget);

// What the kernel says a new allocation can have now without swapping.
std::uint64_t availableMemory();

// For a JPEG file, a reader at its first row that holds only rows (see
// JpegRowReader), under the budget loadPictureFile applies; a null reader
// when the file is a picture of another kind, for loadPictureFile; the
// failure loadPictureFile would give when it opens as neither.
[[nodiscard]] Result<std::unique_ptr<JpegRowReader>> openJpegRows(const std::string& path,
                                                                  const OtherFormats* others = nullptr);
// As above, within the budget given (with its claim, when files share one).
[[nodiscard]] Result<std::unique_ptr<JpegRowReader>> openJpegRows(const std::string& path, const OtherFormats* others,
                                                                  const DecodeBudget& budget);

}  // namespace zelvane
