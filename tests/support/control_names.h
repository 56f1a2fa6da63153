#pragma once
// The main window's controls by their names in test messages.
#include <ostream>

#include "ui/window_layout.h"

namespace zelvane {

inline std::ostream& operator<<(std::ostream& out, ControlId id) {
  for (const ControlLayout& row : mainWindowControls())
    if (row.id == id) return out << row.name;
  return out << "control " << static_cast<int>(id);
}

}  // namespace zelvane
