/*
 * Runs a private Xvfb server and starts programs on it. The constructor spawns Xvfb and learns its
 * display number through a pipe; start launches children with an environment pinned to that
 * display and records their ids; the destructor sends each recorded child, then the server,
 * SIGTERM and reaps it. run executes shell commands with DISPLAY set, and screenShot opens its own
 * X connection on each call to read the root window into packed RGB words. waitUntil polls a
 * condition and is used around all of these.
 */
#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace zelvane::testing_support {
namespace {

// Counts the trailing zero bits of a channel mask. For example, 0xFF0000 gives 16, and a zero mask
// gives 0.
int shiftOf(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// A window that vanishes while it is read must not end the test.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Sends SIGTERM, then waits for the process so it leaves no zombie. Ids of 0 or below are skipped,
// since the constructor and start use -1 for no process.
void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

}  // namespace

XSession::XSession() {
  // Xvfb writes its display number to the pipe's write end, whose descriptor number is passed to
  // it as the -displayfd argument.
  int fds[2];
  if (::pipe(fds) != 0) return;
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", nullptr};
  pid_t pid = -1;
  // If the spawn fails, serverPid_ stays -1 and display_ stays empty, so running() reports false.
  if (::posix_spawnp(&pid, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  ::close(fds[1]);
  serverPid_ = pid;
  // Xvfb writes its display number once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Each wait for a byte lasts up to 20 seconds. The loop ends on timeout, end of file or the
  // newline after the digits, so a server that never answers leaves display_ empty and running()
  // false.
  while (::poll(&p, 1, 20000) > 0) {
    char c;
    if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XSession::~XSession() {
  for (pid_t pid : programs_) stop(pid);
  stop(serverPid_);
}

pid_t XSession::start(const std::string& program, const std::string& folder) {
  return start({program}, folder, {{"QT_QPA_PLATFORM", "xcb"}, {"XDG_RUNTIME_DIR", folder}});
}

// Settings start with DISPLAY as this display and the three others blank. An environment entry
// with the same name replaces a setting, and any other entry is appended. A blank value keeps the
// variable out of the child's environment altogether; for example, {"DISPLAY", ""} drops DISPLAY.
pid_t XSession::start(const std::vector<std::string>& argv, const std::string& folder,
                      const std::vector<std::pair<std::string, std::string>>& environment) {
  // The display's own, never the test's: no other display, no other
  // compositor, no other runtime folder.
  std::vector<std::pair<std::string, std::string>> settings = {
      {"DISPLAY", display_}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}, {"XDG_RUNTIME_DIR", ""}};
  for (const auto& setting : environment) {
    bool replaced = false;
    for (auto& known : settings)
      if (known.first == setting.first) {
        known.second = setting.second;
        replaced = true;
      }
    if (!replaced) settings.push_back(setting);
  }
  std::vector<std::string> env;
  // Inherited variables are kept, except any whose name matches a setting, tested as a "NAME="
  // prefix.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool overridden = false;
    for (const auto& setting : settings) overridden = overridden || entry.rfind(setting.first + "=", 0) == 0;
    if (!overridden) env.push_back(entry);
  }
  for (const auto& setting : settings)
    if (!setting.second.empty()) env.push_back(setting.first + "=" + setting.second);
  // envp and args point into env and arguments, which stay alive until posix_spawnp has returned.
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = argv;
  std::vector<char*> args;
  for (std::string& a : arguments) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child changes to folder before the program runs.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int failed = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  // Only ids that were spawned are recorded, for the destructor to stop.
  programs_.push_back(pid);
  return pid;
}

bool XSession::stillRuns(pid_t pid) const {
  int status = 0;
  // waitpid with WNOHANG returns 0 while the child runs. Once the child has ended, this call reaps
  // it and returns its id, so every later call reads false.
  return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

std::string XSession::run(const std::string& command, int* exitCode) const {
  // DISPLAY is set as a shell assignment in front of the command.
  const std::string full = "DISPLAY=" + display_ + " " + command;
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  // A command ended by a signal reports -1. When popen fails, "" is returned and exitCode is left
  // untouched.
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

std::string XSession::waitForWindow(const std::string& namePattern, int seconds) const {
  // timeout bounds how long xdotool's --sync can wait. Only the first id is kept; empty output
  // gives "" because find returns npos.
  const std::string out =
      run("timeout " + std::to_string(seconds) + " xdotool search --sync --onlyvisible --name '" + namePattern + "'");
  return out.substr(0, out.find('\n'));
}

bool XSession::windowVisible(const std::string& namePattern) const {
  // Error output is discarded, so any text left means at least one window matched.
  return !run("xdotool search --onlyvisible --name '" + namePattern + "' 2>/dev/null").empty();
}

ScreenShot XSession::screenShot(int x, int y, int width, int height) const {
  ScreenShot shot;
  // Each shot opens a connection of its own, which is closed before returning.
  Display* display = XOpenDisplay(display_.c_str());
  if (!display) return shot;
  XSetErrorHandler(ignoreXError);
  // The root window of a server without a compositor holds what the screen shows.
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image) {
    // Each channel is masked, shifted down to bit 0 and cut to 8 bits, then placed red, green,
    // blue upward from the low byte. With masks 0xFF0000, 0xFF00 and 0xFF, a pixel 0x123456
    // becomes 0x563412.
    const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
    // Width and height are set only once the image was read, so a failed read returns a shot with
    // no pixels.
    shot.width = width;
    shot.height = height;
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const unsigned long v = XGetPixel(image, column, row);
        std::uint32_t color = 0;
        for (int c = 0; c < 3; ++c)
          color |= static_cast<std::uint32_t>((v & masks[c]) >> shiftOf(masks[c]) & 255u) << (8 * c);
        shot.pixels.push_back(color);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return shot;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // done runs before the deadline is checked. It therefore runs at least once even with a zero
    // limit, and once more after the last sleep before giving up.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace zelvane::testing_support
