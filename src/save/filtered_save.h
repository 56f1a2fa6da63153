#pragma once
// Writing a picture as Save does: filtered row by row on its way to the JPEG
// encoder, the picture itself never changed. The window's Save and the batch
// both write through here, so the same file and settings give the same bytes.
#include <optional>
#include <stop_token>
#include <string>

#include "codec/jpeg_decoder.h"
#include "color/filter_pass.h"
#include "core/picture.h"
#include "core/spare_cores.h"
#include "save/replacement_file.h"

namespace zelvane {

inline constexpr int kSaveQuality = 80;  // the window's Save, on libjpeg's 1..100

[[nodiscard]] Outcome writeFilteredJpeg(const std::string& target, const Picture& picture,
                                        const FilterSettings& settings, int quality = kSaveQuality,
                                        ExistingName existing = ExistingName::Keep, const std::stop_token& stop = {},
                                        SpareCores* cores = nullptr);

// The same bytes for a JPEG photo stored upright (reader.orientation() 1),
// without its whole picture: rows are decoded a band at a time, filtered and
// encoded, the decoding and filtering on a second thread when one of `cores`
// is spare. `unreadable` says why when the photo failed to decode part way (the
// write then leaves no file, as when it fails itself).
struct RowsSaved {
  Outcome saved;
  std::optional<Failure> unreadable;
};
[[nodiscard]] RowsSaved writeFilteredJpegRows(const std::string& target, JpegRowReader& reader,
                                              const FilterSettings& settings, int quality = kSaveQuality,
                                              ExistingName existing = ExistingName::Keep,
                                              const std::stop_token& stop = {}, SpareCores* cores = nullptr);

}  // namespace zelvane
