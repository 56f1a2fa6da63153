#pragma once
// The program's one loop: waiting for events, routing each to its command,
// closing.
#include <optional>
#include <string>

#include "app/picture_opening.h"
#include "formats/readers.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/screen.h"
#include "platform/toolkit.h"

namespace zelvane {

// What the loop does with one event.
enum class LoopAction { Ignore, PickColor, Test, Save, Open, OpenDropped, Reset, Close };

// The first row of the routing table that matches the event.
LoopAction routeEvent(const UiEvent& event);

// The program's life on a toolkit: a fresh program state, MainWindow, the
// picture `startFile` opened as if chosen in the open dialog (when given), the
// loop until MainWindow is closed. The exit code: 0, or 1 when MainWindow
// cannot be built. `readers` open the pictures.
int runMainWindow(Toolkit& toolkit, Dialogs& dialogs, Screen& screen, FileSystem& files, const Readers& readers,
                  const std::optional<std::string>& startFile = {});
// As above, the picture to open at start being read already (null for none):
// the window is made meanwhile, and the preview shown once both are ready.
int runMainWindow(Toolkit& toolkit, Dialogs& dialogs, Screen& screen, FileSystem& files, const Readers& readers,
                  PictureOpening* started);

}  // namespace zelvane
