#pragma once
// Our JPEG decoder over libjpeg.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>

#include "core/decode_budget.h"
#include "core/file_owners.h"
#include "core/picture.h"

namespace zelvane {

// True when the data begins with a JPEG start-of-image marker.
bool looksLikeJpeg(std::span<const std::uint8_t> bytes);

// The picture the file holds, as 24-bit R,G,B rows: gray, YCbCr, RGB and
// (Adobe) CMYK files are converted, and the rows are turned upright by the
// EXIF orientation. A file cut short gives what it has. A picture beyond the
// budget is refused from its header, before its memory is taken. A failure
// names libjpeg's own reason where it gave one.
[[nodiscard]] Result<Picture> decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeBudget& budget = {});

// A JPEG held in memory, or read from an open file as libjpeg asks for it (so
// that the file's bytes are never all held at once), with its size in bytes.
struct JpegInput {
  std::span<const std::uint8_t> bytes;
  std::FILE* file = nullptr;  // when set, read from here instead of `bytes`
  std::uint64_t size = 0;
};

[[nodiscard]] Result<Picture> decodeJpeg(const JpegInput& input, const DecodeBudget& budget = {});

// What a reader will hold beside libjpeg: the whole picture, or only the
// rows it hands over a band at a time.
enum class JpegHolding { WholePicture, Rows };

struct JpegReading;

// A JPEG read row by row as stored: the header and the metadata (EXIF with its
// orientation set upright, XMP, ICC) are known before the first row, so a
// photo stored upright can be filtered and encoded a band of rows at a time
// without its whole raster. decodeJpeg reads through here too, so both ways
// give the same rows and the same metadata.
class JpegRowReader {
 public:
  // Reads the header and starts decompression within the budget, which counts
  // the whole raster too unless `holding` is Rows and the header's EXIF says
  // the rows are stored upright. `ownedFile`, when given, is closed with the
  // reader. A read from `input.file` that the system refused fails the
  // reader at finish(), with the system's reason.
  [[nodiscard]] static Result<std::unique_ptr<JpegRowReader>> open(const JpegInput& input, const DecodeBudget& budget,
                                                                   JpegHolding holding, OwnedStream ownedFile = {});
  ~JpegRowReader();
  JpegRowReader(const JpegRowReader&) = delete;
  JpegRowReader& operator=(const JpegRowReader&) = delete;

  PictureSize storedSize() const { return stored_; }
  // The EXIF orientation the rows are stored in (1: upright).
  int orientation() const { return orientation_; }
  // EXIF (orientation set upright), XMP and ICC profile.
  const PhotoMetadata& metadata() const { return metadata_; }

  // The next `count` stored rows as R,G,B, `stride` bytes apart; false when
  // libjpeg gives up (failure() says why).
  bool readRows(std::uint8_t* rgb, std::size_t stride, int count);
  // Ends the reading once every row is read; false when that fails.
  bool finish();
  Failure failure() const;
  // What libjpeg warned of so far: damage such as data that ends early is
  // only seen while the rows are read, so ask after the last one.
  ReadNotes notes() const;

  // Every remaining row, upright, as the picture decodeJpeg gives; budget as
  // at open (the raster is counted here when open() did not count it).
  [[nodiscard]] Result<Picture> readPicture();

 private:
  JpegRowReader() = default;
  // Notes the system's reason when a read of the file failed in the step
  // just run (which began with errno 0).
  void noteReadError();

  // Ends libjpeg's state and frees what holds it (jpeg_decoder.cpp).
  struct EndReading {
    void operator()(JpegReading* reading) const;
  };

  OwnedStream ownedFile_;  // closed after reading_ ends
  std::unique_ptr<JpegReading, EndReading> reading_;
  std::FILE* input_ = nullptr;  // the file read from, when not memory
  std::optional<int> readError_;
  DecodeBudget budget_;
  bool rasterCounted_ = false;
  PictureSize stored_;
  int orientation_ = 1;
  PhotoMetadata metadata_;
  std::optional<Failure> readFailure_;
};

}  // namespace zelvane
