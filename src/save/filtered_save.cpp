/*
 * Writes a filtered JPEG in one of two ways. From a decoded picture, the filter changes each row
 * as the encoder takes it. From a JPEG row reader, a band maker decodes and then filters bands of
 * rows for EncoderRows, possibly on its preparing thread. The maker records a decode failure in a
 * flag that is read only once the rows object is gone.
 */
#include "save/filtered_save.h"

#include <memory>

#include "color/filter_rows.h"
#include "save/jpeg_encoder.h"

namespace zelvane {

Outcome writeFilteredJpeg(const std::string& target, const Picture& picture, const FilterSettings& settings,
                          int quality, ExistingName existing, const std::stop_token& stop, SpareCores* cores) {
  // Prepared once from the settings and shared by every row the encoder takes.
  const PreparedFilter filter(settings);
  return writeJpegFile(
      target, picture, quality, [&filter](std::uint8_t* row, int width) { filter.filterRows(row, 0, width, 1, 3); },
      existing, stop, cores);
}

RowsSaved writeFilteredJpegRows(const std::string& target, JpegRowReader& reader, const FilterSettings& settings,
                                int quality, ExistingName existing, const std::stop_token& stop, SpareCores* cores) {
  const PreparedFilter filter(settings);
  const PictureSize size = reader.storedSize();
  const std::size_t rowBytes = std::size_t{3} * static_cast<std::size_t>(size.width);
  // May be set on the preparing thread, so it is read only after that thread has stopped.
  bool readFailed = false;
  // The decode ends (and is checked) with the last band, before the encoder
  // finishes and the file takes its name.
  const BandMaker decodeAndFilter = [&](int first, int count, std::uint8_t* out) {
    if (!reader.readRows(out, rowBytes, count) || (first + count == size.height && !reader.finish())) {
      readFailed = true;
      return false;
    }
    filter.filterRows(out, rowBytes, size.width, count, 3);
    return true;
  };
  // Metadata goes to the encoder only when the reader has some; otherwise it gets null.
  const PhotoMetadata* metadata = reader.metadata().empty() ? nullptr : &reader.metadata();
  auto rows = std::make_unique<EncoderRows>(size.width, size.height, decodeAndFilter, cores);
  RowsSaved result{writeJpegRows(target, size.width, size.height, metadata, quality, *rows, existing, stop),
                   std::nullopt};
  rows.reset();  // the preparing thread is done with the reader
  // Destroying the rows joins the preparing thread, so the flag read here is final; unreadable
  // stays empty unless decoding failed.
  if (readFailed) result.unreadable = reader.failure();
  return result;
}

}  // namespace zelvane
