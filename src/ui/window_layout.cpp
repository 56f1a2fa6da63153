#include "ui/window_layout.h"

#include <array>

namespace zelvane {
namespace {

constexpr WindowLayout kMainWindow{"Zelvane v 0.1 ", 582, 17, 800, 380};

constexpr ControlKind View = ControlKind::ImageView;
constexpr ControlKind Frame = ControlKind::GroupFrame;
constexpr ControlKind Check = ControlKind::CheckBox;
constexpr ControlKind Swatch = ControlKind::ColorSwatch;
constexpr ControlKind Button = ControlKind::PushButton;
constexpr ControlKind Field = ControlKind::ReadOnlyField;

// Creation order is also the Tab order. The correction box's caption may be
// cut at the desktop's font: its tooltip shows it whole.
constexpr std::array<ControlLayout, 16> kControls{{
    {PreviewView, "PreviewView", View, 380, 40, 380, 295, "", nullptr, nullptr},
    {ClassFrame, "ClassFrame", Frame, 15, 5, 355, 235,
     "Select color          color correction (Use the right mouse button)", nullptr, nullptr},
    {KeepRed, "KeepRed", Check, 35, 25, 170, 25, "Red", nullptr, nullptr},
    {CorrectionCheck, "CorrectionCheck", Check, 205, 25, 75, 25, "color correction", "color correction", nullptr},
    {SampleSwatch, "SampleSwatch", Swatch, 275, 25, 35, 25, "     ", nullptr, nullptr},
    {KeepOrange, "KeepOrange", Check, 35, 55, 170, 25, "Orange", nullptr, nullptr},
    {KeepYellow, "KeepYellow", Check, 35, 85, 170, 25, "Yellow", nullptr, nullptr},
    {KeepGreen, "KeepGreen", Check, 35, 115, 170, 25, "Green", nullptr, nullptr},
    {KeepCyan, "KeepCyan", Check, 35, 145, 170, 25, "Cyan", nullptr, nullptr},
    {KeepBlue, "KeepBlue", Check, 35, 175, 170, 25, "Blue", nullptr, nullptr},
    {KeepViolet, "KeepViolet", Check, 35, 205, 170, 25, "Violet", nullptr, nullptr},
    {TestButton, "TestButton", Button, 35, 250, 160, 30, "Test", "View test", "Ctrl+T"},
    {SaveButton, "SaveButton", Button, 15, 315, 355, 30, "Save", "Save to File", kSaveKey},
    {ResetButton, "ResetButton", Button, 195, 250, 160, 30, "Reset", "The initial state of the image", "Ctrl+R"},
    {PathField, "PathField", Field, 385, 5, 320, 30, "", nullptr, nullptr},
    {BrowseButton, "BrowseButton", Button, 720, 5, 45, 30, "...", "Open an image file", kOpenKey},
}};

}  // namespace

const WindowLayout& mainWindowLayout() { return kMainWindow; }
std::span<const ControlLayout> mainWindowControls() { return kControls; }

}  // namespace zelvane
