#include "ui/event_loop.h"

#include <array>

#include "app/commands.h"
#include "ui/main_window.h"
#include "ui/window_layout.h"

namespace zelvane {
namespace {

constexpr int kAny = -1;

struct Route {
  int kind;
  int control;  // kAny, or the control a ControlEvent must come from
  int window;   // kAny, or the window a CloseRequest must be for
  LoopAction action;
};

// Every event that matches no row is ignored: the other controls, the other
// windows, every other kind.
constexpr std::array<Route, 6> kRoutes{{
    {RightButtonDown, kAny, kAny, LoopAction::SampleColor},
    {ControlEvent, TestButton, kAny, LoopAction::Test},
    {ControlEvent, SaveButton, kAny, LoopAction::Save},
    {ControlEvent, BrowseButton, kAny, LoopAction::Open},
    {ControlEvent, ResetButton, kAny, LoopAction::Reset},
    {CloseRequest, kAny, kMainWindowNumber, LoopAction::Close},
}};

bool matches(const Route& route, const UiEvent& event) {
  if (route.kind != event.kind) return false;
  if (route.control != kAny && route.control != event.control) return false;
  return route.window == kAny || route.window == event.window;
}

void runCommand(Commands& commands, LoopAction action) {
  switch (action) {
    case LoopAction::SampleColor: commands.pickColor(); break;
    case LoopAction::Test: commands.test(); break;
    case LoopAction::Save: commands.save(); break;
    case LoopAction::Open: commands.open(); break;
    case LoopAction::Reset: commands.reset(); break;
    case LoopAction::Ignore:
    case LoopAction::Close: break;
  }
}

}  // namespace

LoopAction routeEvent(const UiEvent& event) {
  for (const Route& route : kRoutes) {
    if (matches(route, event)) return route.action;
  }
  return LoopAction::Ignore;
}

int runMainWindow(Toolkit& toolkit, Dialogs& dialogs, Screen& screen, FileSystem& files,
                  const OtherFormats* otherFormats) {
  MainWindow window(toolkit);
  if (!window.build()) return 1;
  ProgramState state;
  Commands commands(state, window, dialogs, screen, files, otherFormats);

  for (;;) {
    const LoopAction action = routeEvent(toolkit.waitEvent());
    if (action == LoopAction::Close) break;
    if (action == LoopAction::Ignore) continue;
    // A command runs to its end before the next event is taken.
    toolkit.setBusy(true);
    runCommand(commands, action);
    toolkit.setBusy(false);
  }
  // The window lets go of the preview before the state that made it ends.
  window.close();
  return 0;
}

}  // namespace zelvane
