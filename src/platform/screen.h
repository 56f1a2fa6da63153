#pragma once
// Reading the screen: where the cursor is and what color a screen pixel shows.
#include <optional>

#include "core/packed_color.h"

namespace zelvane {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  // The cursor position in screen coordinates, or none when it cannot be read.
  virtual std::optional<ScreenPoint> cursorPosition() = 0;
  // The color shown at that screen point, or none when it cannot be read.
  virtual std::optional<PackedColor> pixelColor(ScreenPoint point) = 0;
};

}  // namespace zelvane
