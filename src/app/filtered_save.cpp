/*
 * Writes a picture as a JPEG and filters each row just before the encoder takes it. The filter is
 * prepared once from the settings, and every row is filtered through it.
 */
#include "app/filtered_save.h"

#include "codec/jpeg_encoder.h"
#include "color/filter_rows.h"

namespace zelvane {

Outcome writeFilteredJpeg(const std::string& target, const Picture& picture, const FilterSettings& settings,
                          int quality, ExistingName existing, const std::stop_token& stop) {
  const PreparedFilter filter(settings);
  return writeJpegFile(
      target, picture, quality, [&filter](std::uint8_t* row, int width) { filter.filterRows(row, 0, width, 1, 3); },
      existing, stop);
}

}  // namespace zelvane
