#pragma once
// The layout of MainWindow, the program's only window: its place, size and
// title, and its controls.
#include <span>

#include "color/color_classes.h"
#include "platform/toolkit.h"

namespace zelvane {

// The controls' ids: keys only, unique, in no particular order.
inline constexpr ControlId PreviewView{0};
inline constexpr ControlId ClassFrame{1};
inline constexpr ControlId KeepRed{2};
inline constexpr ControlId KeepOrange{3};
inline constexpr ControlId KeepYellow{4};
inline constexpr ControlId KeepGreen{5};
inline constexpr ControlId KeepCyan{6};
inline constexpr ControlId KeepBlue{7};
inline constexpr ControlId KeepViolet{8};
inline constexpr ControlId TestButton{9};
inline constexpr ControlId PathField{10};
inline constexpr ControlId SaveButton{11};
inline constexpr ControlId BrowseButton{12};
inline constexpr ControlId ResetButton{13};
inline constexpr ControlId PickSwatch{14};
inline constexpr ControlId CorrectionCheck{15};

// The check box of each color class, in ColorClass order.
inline constexpr ControlId kKeepBoxes[kColorClassCount] = {KeepRed,  KeepOrange, KeepYellow, KeepGreen,
                                                           KeepCyan, KeepBlue,   KeepViolet};

// The window and its controls as data, the controls in creation order.
const WindowLayout& mainWindowLayout();
std::span<const ControlLayout> mainWindowControls();
// The row of one of the ids above.
const ControlLayout& mainWindowControl(ControlId id);

}  // namespace zelvane
