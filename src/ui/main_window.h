#pragma once
// MainWindow on a toolkit: built from its layout, it shows what the commands
// ask and reads its check boxes for them.
#include "app/window_view.h"
#include "platform/toolkit.h"

namespace zelvane {

class MainWindow final : public WindowView {
 public:
  explicit MainWindow(Toolkit& toolkit) : toolkit_(toolkit) {}

  // Creates and shows the window, then its controls; false (and nothing
  // made) when the window cannot be created.
  bool build();
  // Destroys the window with its controls and drops its pending events.
  void close();
  // The preview's box in device pixels: 380 x 295 layout pixels at the
  // window's scale, so that the preview is fitted to what the screen shows.
  PictureSize previewBox();

  void showPreview(const Picture* preview) override;
  void showPath(const std::string& path) override;
  void showStatus(const std::string& text) override;
  FilterSettings tickedFilter() override;
  void showPickedColor(std::optional<PackedColor> color) override;
  void drawUntilFinished(BackgroundWork& work) override;

 private:
  Toolkit& toolkit_;
};

}  // namespace zelvane
