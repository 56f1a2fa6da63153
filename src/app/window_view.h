#pragma once
// The main window as the commands see it: what they show and what they read.
#include <optional>
#include <string>

#include "color/color_classes.h"
#include "color/filter_pass.h"
#include "core/background_work.h"
#include "core/picture.h"

namespace zelvane {

class WindowView {
 public:
  virtual ~WindowView() = default;
  // Shows the preview (sharing its pixels), or nothing for null.
  virtual void showPreview(const Picture* preview) = 0;
  virtual void showPath(const std::string& path) = 0;
  // A line along the window's foot, for what needs no dialog ("" hides it).
  virtual void showStatus(const std::string& text) = 0;
  // The class check boxes and the correction box as ticked; the band is left
  // at (0, 0) for the commands to fill in.
  virtual FilterSettings tickedFilter() = 0;
  // The picked color in the swatch, or the window's own background.
  virtual void showPickedColor(std::optional<PackedColor> color) = 0;
  // Returns once `work` has finished, the window drawing meanwhile; the
  // user's input waits until then.
  virtual void drawUntilFinished(BackgroundWork& work) = 0;
};

}  // namespace zelvane
