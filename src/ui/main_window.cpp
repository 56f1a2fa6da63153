/*
 * MainWindow carries out the commands' requests as calls on the toolkit. build() creates the
 * window and then each control listed in the layout, and the other methods reach those controls by
 * their ids, so they rely on build() having succeeded. previewBox() converts the layout's view
 * size to device pixels, tickedFilter() reads the check boxes into FilterSettings, and close()
 * destroys the window with its controls.
 */
#include "ui/main_window.h"

#include <cmath>
#include <cstddef>

#include "ui/window_layout.h"

namespace zelvane {

// Returns false before any control exists when the window cannot be made; once it exists, every
// control in the layout is created.
bool MainWindow::build() {
  if (!toolkit_.createWindow(mainWindowLayout())) return false;
  for (const ControlLayout& control : mainWindowControls()) {
    toolkit_.createControl(control);
    // The view only shows the picture; presses over it belong to the window.
    if (control.id == PreviewView) toolkit_.setControlEnabled(PreviewView, false);
  }
  return true;
}

void MainWindow::close() { toolkit_.destroyWindow(); }

PictureSize MainWindow::previewBox() {
  const ControlLayout& view = mainWindowControl(PreviewView);
  const double deviceScale = toolkit_.deviceScale();
  // A scale of zero or less counts as 1, so the box is never empty.
  const double scale = deviceScale > 0 ? deviceScale : 1.0;
  // Whole device pixels inside the box: a fitted preview never spills over.
  return {static_cast<int>(std::floor(view.width * scale + 1e-9)),
          static_cast<int>(std::floor(view.height * scale + 1e-9))};
}

void MainWindow::showPreview(const Picture* preview) { toolkit_.setControlImage(PreviewView, preview); }

void MainWindow::showPath(const std::string& path) { toolkit_.setControlText(PathField, path); }

void MainWindow::showStatus(const std::string& text) { toolkit_.showStatus(text); }

FilterSettings MainWindow::tickedFilter() {
  FilterSettings settings;
  // Entry c of keep is read from box kKeepBoxes[c], so both lists must follow the same colour
  // order.
  for (std::size_t c = 0; c < settings.keep.size(); ++c) settings.keep[c] = toolkit_.isChecked(kKeepBoxes[c]);
  settings.correction = toolkit_.isChecked(CorrectionCheck);
  return settings;
}

void MainWindow::showPickedColor(std::optional<PackedColor> color) { toolkit_.setControlBackground(PickSwatch, color); }

void MainWindow::drawUntilFinished(BackgroundWork& work) { toolkit_.drawUntilFinished(work); }

}  // namespace zelvane
