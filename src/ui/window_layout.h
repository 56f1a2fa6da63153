#pragma once
// The layout of MainWindow, the program's only window (number 0): its place,
// size and title, and its sixteen controls.
#include <span>

#include "platform/toolkit.h"

namespace zelvane {

inline constexpr int kMainWindowNumber = 0;

// The fixed numbers of the sixteen controls; they follow neither the creation
// order nor the layout.
enum ControlId : int {
  PreviewView = 0,
  ClassFrame = 1,
  KeepRed = 2,
  KeepOrange = 3,
  KeepYellow = 4,
  KeepGreen = 5,
  KeepCyan = 6,
  KeepBlue = 7,
  KeepViolet = 8,
  TestButton = 9,
  PathField = 10,
  SaveButton = 11,
  BrowseButton = 12,
  ResetButton = 13,
  SampleSwatch = 14,
  CorrectionCheck = 15,
};

// The window and its controls as data, the controls in creation order.
const WindowLayout& mainWindowLayout();
std::span<const ControlLayout> mainWindowControls();

// The check box of each color class, in ColorClass order.
inline constexpr int kKeepBoxes[] = {KeepRed, KeepOrange, KeepYellow, KeepGreen, KeepCyan, KeepBlue, KeepViolet};

}  // namespace zelvane
