/*
 * Holds the main window's fixed layout as constant tables: the window itself and its controls in
 * creation order. A compile-time check keeps every control id distinct. The accessors hand out
 * these tables to MainWindow, which builds the window from them and later looks a control up by
 * its id, for example to size the preview.
 */
#include "ui/window_layout.h"

#include <algorithm>
#include <array>

namespace zelvane {
namespace {

constexpr WindowLayout kMainWindow{"Zelvane v 0.1 ", 582, 17, 800, 380};

// Short aliases for the control kinds keep each table row on one line.
constexpr ControlKind View = ControlKind::ImageView;
constexpr ControlKind Frame = ControlKind::GroupFrame;
constexpr ControlKind Check = ControlKind::CheckBox;
constexpr ControlKind Swatch = ControlKind::ColorSwatch;
constexpr ControlKind Button = ControlKind::PushButton;
constexpr ControlKind Field = ControlKind::ReadOnlyField;

// The keep boxes take their captions from namesOf, so each box is labelled with the name of its
// own colour class.
constexpr const char* caption(ColorClass c) { return namesOf(c).caption; }

// Creation order is also the Tab order. The correction box's caption may be
// cut at the desktop's font: its tooltip shows it whole.
constexpr auto kControls = std::to_array<ControlLayout>({
    {PreviewView, "PreviewView", View, 380, 40, 380, 295, "", nullptr, nullptr},
    {ClassFrame, "ClassFrame", Frame, 15, 5, 355, 235,
     "Select color          color correction (Use the right mouse button)", nullptr, nullptr},
    {KeepRed, "KeepRed", Check, 35, 25, 170, 25, caption(ColorClass::Red), nullptr, nullptr},
    {CorrectionCheck, "CorrectionCheck", Check, 205, 25, 75, 25, "color correction", "color correction", nullptr},
    {PickSwatch, "PickSwatch", Swatch, 275, 25, 35, 25, "     ", nullptr, nullptr},
    {KeepOrange, "KeepOrange", Check, 35, 55, 170, 25, caption(ColorClass::Orange), nullptr, nullptr},
    {KeepYellow, "KeepYellow", Check, 35, 85, 170, 25, caption(ColorClass::Yellow), nullptr, nullptr},
    {KeepGreen, "KeepGreen", Check, 35, 115, 170, 25, caption(ColorClass::Green), nullptr, nullptr},
    {KeepCyan, "KeepCyan", Check, 35, 145, 170, 25, caption(ColorClass::Cyan), nullptr, nullptr},
    {KeepBlue, "KeepBlue", Check, 35, 175, 170, 25, caption(ColorClass::Blue), nullptr, nullptr},
    {KeepViolet, "KeepViolet", Check, 35, 205, 170, 25, caption(ColorClass::Violet), nullptr, nullptr},
    {TestButton, "TestButton", Button, 35, 250, 160, 30, "Test", "View test", "Ctrl+T"},
    {SaveButton, "SaveButton", Button, 15, 315, 355, 30, "Save", "Save to File", kSaveKey},
    {ResetButton, "ResetButton", Button, 195, 250, 160, 30, "Reset", "The initial state of the image", "Ctrl+R"},
    {PathField, "PathField", Field, 385, 5, 320, 30, "", nullptr, nullptr},
    {BrowseButton, "BrowseButton", Button, 720, 5, 45, 30, "...", "Open an image file", kOpenKey},
});

// Compares each pair of entries once, with j always after i. With 16 controls that is 120
// comparisons, all done by the compiler, since the static_assert below evaluates it.
constexpr bool idsAreUnique() {
  for (std::size_t i = 0; i < kControls.size(); ++i)
    for (std::size_t j = i + 1; j < kControls.size(); ++j)
      if (kControls[i].id == kControls[j].id) return false;
  return true;
}
// A repeated id stops the build, so the lookup by id below can never confuse two controls.
static_assert(idsAreUnique(), "two controls share an id");

}  // namespace

const WindowLayout& mainWindowLayout() { return kMainWindow; }
// The span refers to the constant table itself, which lasts for the whole run, so callers may keep
// it.
std::span<const ControlLayout> mainWindowControls() { return kControls; }

const ControlLayout& mainWindowControl(ControlId id) {
  // A linear search for the one entry with this id; the ids are checked unique at compile time, so
  // the first match is the only one.
  return *std::find_if(kControls.begin(), kControls.end(), [id](const ControlLayout& c) { return c.id == id; });
}

}  // namespace zelvane
