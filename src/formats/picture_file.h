#pragma once
// Opening a picture file: the format is known by the content, never by the
// name, and the table's reader for it decodes it (a JPEG as libjpeg reads
// the file, any other from its bytes read whole).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "codec/jpeg_decoder.h"
#include "core/decode_budget.h"
#include "core/picture.h"
#include "core/pixel_memory.h"
#include "formats/readers.h"

namespace zelvane {

// The picture the bytes hold, or why not.
[[nodiscard]] Result<Picture> decodePicture(std::span<const std::uint8_t> bytes, const Readers& readers,
                                            const DecodeBudget& budget = {});
// As above, with readers made for this one call (a tool's or a test's).
[[nodiscard]] Result<Picture> decodePicture(std::span<const std::uint8_t> bytes, const DecodeBudget& budget = {});

// The picture in the file, or why not: the system's reason when it cannot be
// read, "not a picture" when no reader takes it, "too large" beyond the
// budget of the memory available now.
[[nodiscard]] Result<Picture> loadPictureFile(const std::string& path, const Readers& readers);
// As above, with readers made for this one call (a tool's or a test's).
[[nodiscard]] Result<Picture> loadPictureFile(const std::string& path);
// As above, within the budget given; a stop ends a decode in a child at once.
[[nodiscard]] Result<Picture> loadPictureFile(const std::string& path, const Readers& readers,
                                              const DecodeBudget& budget, const std::stop_token& stop = {});

// A file's bytes as read whole into memory.
struct FileBytes {
  PixelMemory data;  // shared by copies, never written once read
  std::size_t size = 0;
  std::span<const std::uint8_t> span() const { return {data.get(), size}; }
};

// A picture file as read for holding: the bytes of a file whose reader
// streams rows (a JPEG), for its rows to be decoded from them as often as
// needed; any other picture decoded whole.
struct HeldFile {
  std::optional<FileBytes> rowsFile;
  std::optional<Picture> picture;
};

// The file read whole (a JPEG) or decoded (any other picture), or why not:
// the failures of loadPictureFile. The bytes, once read, are the file as it
// was then: a file changed or removed afterwards changes nothing here.
[[nodiscard]] Result<HeldFile> holdPictureFile(const std::string& path, const Readers& readers,
                                               const DecodeBudget& budget, const std::stop_token& stop = {});

// What the kernel says a new allocation can have now without swapping.
std::uint64_t availableMemory();

// For a JPEG file, a reader at its first row that holds only rows (see
// JpegRowReader), under the budget loadPictureFile applies; a null reader
// when the file is a picture of another kind, for loadPictureFile; the
// failure loadPictureFile would give when it opens as neither.
[[nodiscard]] Result<std::unique_ptr<JpegRowReader>> openJpegRows(const std::string& path);
// As above, within the budget given (with its claim, when files share one).
[[nodiscard]] Result<std::unique_ptr<JpegRowReader>> openJpegRows(const std::string& path, const DecodeBudget& budget);

}  // namespace zelvane
