#include "platform/qt/bench_marks.h"

#ifdef ZELVANE_BENCH_MARKS
#include <fcntl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if QT_CONFIG(xcb)
// After Qt's headers: Xlib's macros would clash with Qt's names.
#include <X11/Xlib.h>
#endif

namespace zelvane::bench_marks {
namespace {

bool shown = false;
bool painted = false;
std::optional<std::chrono::steady_clock::time_point> saveStarted;
double saveStartedCpuMs = 0;

// CPU time of every thread of the process.
double processCpuMs() {
  timespec used{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
  return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

long long realtimeNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void mark(const char* line) {
  const char* file = std::getenv("ZELVANE_BENCH_MARKS");
  if (!file) return;
  const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const auto length = static_cast<ssize_t>(std::strlen(line));
  const bool written = ::write(fd, line, static_cast<std::size_t>(length)) == length;
  ::close(fd);
  (void)written;
}

void exitAfter(const char* what) {
  const char* exitAfter = std::getenv("ZELVANE_BENCH_EXIT");
  if (exitAfter && std::strcmp(exitAfter, what) == 0) ::_exit(0);
}

// Waits until the X server has handled every request sent so far: the
// preview's pixels are in the screen's memory.
void syncWithX() {
#if QT_CONFIG(xcb)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (Display* display = x11 ? x11->display() : nullptr) XSync(display, False);
#endif
}

// After a paint the backing store is flushed to the window; the mark
// follows once that is done.
void markOnceOnScreen(bool& once, const char* name) {
  if (once || !std::getenv("ZELVANE_BENCH_MARKS")) return;
  once = true;
  QTimer::singleShot(0, [name] {
    syncWithX();
    char line[64];
    std::snprintf(line, sizeof line, "%s %lld\n", name, realtimeNs());
    mark(line);
    exitAfter(name);
  });
}

}  // namespace

void windowShown() { markOnceOnScreen(shown, "shown"); }

void previewPainted() { markOnceOnScreen(painted, "painted"); }

std::optional<std::string> saveAnswer() {
  const char* path = std::getenv("ZELVANE_BENCH_SAVE");
  if (!path) return std::nullopt;
  saveStarted = std::chrono::steady_clock::now();
  saveStartedCpuMs = processCpuMs();
  return std::string(path);
}

void commandDone() {
  if (!saveStarted) return;
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - *saveStarted;
  saveStarted.reset();
  char line[96];
  std::snprintf(line, sizeof line, "save %.2f %.2f\n", took.count(), processCpuMs() - saveStartedCpuMs);
  mark(line);
  exitAfter("saved");
}

}  // namespace zelvane::bench_marks
#endif
