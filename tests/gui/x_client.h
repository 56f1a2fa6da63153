#pragma once
// A second client of the X server, as a window manager or another program
// would talk to ours. Kept apart: Xlib's macros clash with Qt and gtest.
#include <string>
#include <vector>

namespace zelvane {

// The top-level window of the display whose name is `title`, or 0; waits up
// to `timeoutMs` for it to appear.
unsigned long findWindowByName(const std::string& title, int timeoutMs);
// Asks the window to close as a window manager does: a WM_PROTOCOLS client
// message carrying WM_DELETE_WINDOW. False when the display cannot be opened.
bool sendDeleteWindow(unsigned long window);
// Pings the window as a window manager does (_NET_WM_PING) and waits up to
// `timeoutMs` for the answer: true when the program behind it answered, so
// its loop is running.
bool answersPing(unsigned long window, int timeoutMs);
// Moves the pointer to a point of the screen in the X server's own (device)
// pixels, as a mouse does.
bool warpPointer(int x, int y);
// The window's size in the X server's pixels; false when it cannot be read.
bool windowSize(unsigned long window, int& width, int& height);

// The screen's root window.
unsigned long rootWindow();
// The 32-bit items of a window's property (CARDINAL, ATOM or the Motif
// hints' own type); empty when the window has none.
std::vector<unsigned long> propertyItems(unsigned long window, const std::string& property);
// Whether the window has the property, of whatever type and format.
bool hasProperty(unsigned long window, const std::string& property);
// The name of an atom, as a window manager's list of atoms holds it.
std::string atomName(unsigned long atom);
// The window a window manager put round `window` (its ancestor just below
// the root), or `window` itself when nothing frames it.
unsigned long frameOf(unsigned long window);
// A rectangle in the frame's coordinates.
struct FramePart {
  int x, y, width, height;
};
// The parts of the frame the screen shows: its viewable descendant windows
// (title bar, buttons, handles), the client's own window left out.
std::vector<FramePart> viewableFrameParts(unsigned long frame, unsigned long client);

}  // namespace zelvane
