/*
 * Each function opens its own connection to the X server named by DISPLAY, makes one request or a
 * short series of them, and closes the connection before returning. No Xlib state passes between
 * calls, and callers hold only window ids and atoms as plain unsigned longs. Every function but
 * findWindowByName opens through openDisplay, whose handler swallows X errors, so a failed request
 * just yields the function's empty result. Window searches walk the tree with XQueryTree: downward
 * by name or for viewable parts, and upward to find a frame. findWindowByName polls the tree every
 * 50 ms, while answersPing sleeps in poll on the connection.
 */
#include "x_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <thread>

namespace zelvane {
namespace {

// A window that is gone by the time it is addressed must not end the test.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Xlib's error handler is process-wide, so once set it covers every later connection. It is
// installed only when the display opened; a null return makes each caller give its empty result.
Display* openDisplay() {
  Display* display = XOpenDisplay(nullptr);
  if (display) XSetErrorHandler(ignoreXError);
  return display;
}

// Depth-first over the descendants of parent, never parent itself. Each child's WM_NAME is
// compared before its own subtree is searched, and children are taken in XQueryTree's order, so
// the first match in that order wins. A failed query, as for a window already gone, yields 0.
Window findIn(Display* display, Window parent, const std::string& title) {
  Window root = 0, parentOut = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
    if (!found) found = findIn(display, children[i], title);
  }
  // children is freed only after the loop, since the recursive calls read children[i].
  if (children) XFree(children);
  return found;
}

}  // namespace

// The whole tree under the root is searched each round, so a client already reparented into a
// frame is found too.
unsigned long findWindowByName(const std::string& title, int timeoutMs) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  Window found = 0;
  for (;;) {
    found = findIn(display, DefaultRootWindow(display), title);
    // The search runs before the deadline is checked, so even a zero or negative timeoutMs gets
    // one full pass. With 200 ms, about five passes fit: the first, then one after each 50 ms
    // sleep.
    if (found || std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
  return found;
}

// True only means the message was sent, since X errors are ignored; it says nothing of whether the
// window exists or closes. With NoEventMask, XSendEvent delivers to the client that created the
// window.
bool sendDeleteWindow(unsigned long window) {
  Display* display = openDisplay();
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  // XSync pushes the request to the server and waits for it to be handled before the connection
  // closes, so the event is not lost in Xlib's output buffer.
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

bool answersPing(unsigned long window, int timeoutMs) {
  Display* display = openDisplay();
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  // The answer is sent to the root window, to those who listen there.
  XSelectInput(display, root, StructureNotifyMask);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
  // Any value works here: the answer echoes data.l[1], and matching it tells this ping's answer
  // from any other message on the root.
  const long token = 0x5A17;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = token;  // comes back as sent
  // l[2] carries the pinged window, as _NET_WM_PING messages do.
  event.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);

  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool answered = false;
  // Each round first drains what Xlib already holds, then blocks in poll on the connection's
  // socket for the time left. Data arriving wakes it to drain again. E.g. with timeoutMs 1000 and
  // an answer after 300 ms: the first drain is empty, poll waits about 300 ms, and the next drain
  // finds the answer.
  while (!answered) {
    while (!answered && XPending(display) > 0) {
      XEvent seen;
      XNextEvent(display, &seen);
      // Only a WM_PROTOCOLS client message on the root that carries the ping atom and this token
      // counts; every other event read here is dropped.
      answered = seen.type == ClientMessage && seen.xclient.window == root && seen.xclient.message_type == protocols &&
                 seen.xclient.data.l[0] == static_cast<long>(ping) && seen.xclient.data.l[1] == token;
    }
    // The time left is recomputed each round, so repeated wakeups never stretch the wait past the
    // deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (answered || left.count() <= 0) break;
    // poll's result is not looked at: a timeout leads back to the top of the loop, where left <= 0
    // ends it.
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    ::poll(&connection, 1, static_cast<int>(left.count()));
  }
  XCloseDisplay(display);
  return answered;
}

}  // namespace zelvane

namespace zelvane {

bool warpPointer(int x, int y) {
  Display* display = openDisplay();
  if (!display) return false;
  // With source window 0 and the root as destination, x and y are absolute root coordinates
  // wherever the pointer was. XSync makes the move finished before returning.
  XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

// width and height are written only on success; otherwise they keep what the caller put in.
bool windowSize(unsigned long window, int& width, int& height) {
  Display* display = openDisplay();
  if (!display) return false;
  XWindowAttributes attributes{};
  const bool known = XGetWindowAttributes(display, window, &attributes) != 0;
  if (known) {
    width = attributes.width;
    height = attributes.height;
  }
  XCloseDisplay(display);
  return known;
}

// The root's id belongs to the server, so it still names the root for the later connections the
// other helpers open.
unsigned long rootWindow() {
  Display* display = openDisplay();
  if (!display) return 0;
  const Window root = DefaultRootWindow(display);
  XCloseDisplay(display);
  return root;
}

// At most 1024 items are read, since the length argument counts 32-bit units; a longer property
// comes back cut to them. Format 8 or 16 properties, absent ones and unreadable windows all give
// an empty vector. Passing False to XInternAtom creates an unknown atom, and the property is then
// simply absent.
std::vector<unsigned long> propertyItems(unsigned long window, const std::string& property) {
  std::vector<unsigned long> items;
  Display* display = openDisplay();
  if (!display) return items;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, property.c_str(), False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items out as longs.
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    // count is the number of items returned, not of bytes.
    items.assign(longs, longs + count);
  }
  if (data) XFree(data);
  XCloseDisplay(display);
  return items;
}

// Asking for zero length reads no data but still reports the type, which is None when the window
// lacks the property.
bool hasProperty(unsigned long window, const std::string& property) {
  Display* display = openDisplay();
  if (!display) return false;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool has = XGetWindowProperty(display, window, XInternAtom(display, property.c_str(), False), 0, 0, False,
                                      AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
                   type != None;
  if (data) XFree(data);
  XCloseDisplay(display);
  return has;
}

// An unknown atom makes XGetAtomName fail; the error is swallowed and the name comes back empty.
std::string atomName(unsigned long atom) {
  Display* display = openDisplay();
  if (!display) return {};
  std::string name;
  if (char* text = XGetAtomName(display, atom)) {
    name = text;
    XFree(text);
  }
  XCloseDisplay(display);
  return name;
}

// Climbs parent links until the parent is the root. E.g. for root, then frame F, then client C:
// from C the parent F is not the root, so current becomes F; F's parent is the root, so F is
// returned. A top-level window returns itself, and a failed query stops at the last window
// reached.
unsigned long frameOf(unsigned long window) {
  Display* display = openDisplay();
  if (!display) return window;
  Window current = window;
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    // A parent of 0 means current is the root itself.
    if (parent == root || parent == 0) break;
    current = parent;
  }
  XCloseDisplay(display);
  return current;
}

namespace {

// Pre-order walk below window. The client is skipped with its whole subtree, and so is any child
// that is not viewable, as none of its descendants can be viewable either.
void collectViewable(Display* display, Window frame, Window window, Window client, std::vector<FramePart>& parts) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    if (children[i] == client) continue;
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    int x = 0, y = 0;
    Window child = 0;
    // Translating straight into the frame adds up the offsets of every window in between. A button
    // at (5, 3) in a borderless title bar at (4, 0) comes out at (9, 3).
    XTranslateCoordinates(display, children[i], frame, 0, 0, &x, &y, &child);
    parts.push_back({x, y, attributes.width, attributes.height});
    collectViewable(display, frame, children[i], client, parts);
  }
  if (children) XFree(children);
}

}  // namespace

std::vector<FramePart> viewableFrameParts(unsigned long frame, unsigned long client) {
  std::vector<FramePart> parts;
  Display* display = openDisplay();
  if (!display) return parts;
  // frame is both the coordinate target and the start of the walk, so the frame window itself is
  // never listed, only its descendants.
  collectViewable(display, frame, frame, client, parts);
  XCloseDisplay(display);
  return parts;
}

}  // namespace zelvane
