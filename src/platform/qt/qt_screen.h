#pragma once
// The screen as Qt reads it, in the screen's device pixels.
#include "platform/screen.h"

namespace zelvane {

class QtScreen final : public Screen {
 public:
  // `readScreen` false acts as on a display that forbids reading the screen.
  explicit QtScreen(bool readScreen = true) : readScreen_(readScreen) {}

  std::optional<ScreenPoint> cursorPosition() override;
  // Reads the screen where the display allows it; where it does not (Wayland),
  // reads the program's own window when the point lies over one.
  std::optional<PackedColor> pixelColor(ScreenPoint point) override;

 private:
  bool readScreen_;
};

}  // namespace zelvane
