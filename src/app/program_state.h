#pragma once
// Everything the program remembers between commands.
#include <optional>
#include <string>

#include "app/opened_picture.h"
#include "color/filter_pass.h"
#include "core/picture.h"
#include "platform/screen.h"

namespace zelvane {

// The preview's box in layout pixels (the window's at a scale of 1).
inline constexpr PictureSize kPreviewBox{380, 295};

struct ProgramState {
  std::optional<OpenedPicture> opened;  // the picture as opened, full size, never filtered
  // The opened picture fitted to the preview box, never filtered: each Test
  // filters a fresh copy of it, so the preview shows what Save writes.
  std::optional<Picture> fitted;
  std::optional<Picture> preview;  // what the window shows
  // The result of the latest open dialog ("" after a cancel); the next open
  // dialog starts from it.
  std::string openPath;
  // The previous save name given to the next save dialog; unset until the
  // first save dialog, "" after a cancelled one.
  std::optional<std::string> savePath;
  HueBand hueBand;  // set by the latest color pick; (0, 0) before the first
  // Kept between picks: when the cursor cannot be read, the last position is
  // read again.
  ScreenPoint cursor;
  PictureSize previewBox = kPreviewBox;
};

}  // namespace zelvane
