#pragma once
// Where the cursor is in the screen's device pixels, which Qt's own cursor
// position (in layout pixels, rounded) cannot tell on a scaled screen.
#include <QPoint>
#include <optional>

namespace zelvane {

// The position the X server gives, or none away from X11.
std::optional<QPoint> nativeCursorPosition();

}  // namespace zelvane
