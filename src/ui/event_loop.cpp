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
constexpr std::array<Route, 7> kRoutes{{
    {RightButtonDown, kAny, kAny, LoopAction::SampleColor},
    {ControlEvent, TestButton, kAny, LoopAction::Test},
    {ControlEvent, SaveButton, kAny, LoopAction::Save},
    {ControlEvent, BrowseButton, kAny, LoopAction::Open},
    {ControlEvent, ResetButton, kAny, LoopAction::Reset},
    {FileDropped, kAny, kAny, LoopAction::OpenDropped},
    {CloseRequest, kAny, kMainWindowNumber, LoopAction::Close},
}};

bool matches(const Route& route, const UiEvent& event) {
  if (route.kind != event.kind) return false;
  if (route.control != kAny && route.control != event.control) return false;
  return route.window == kAny || route.window == event.window;
}

void runCommand(Commands& commands, LoopAction action, const UiEvent& event) {
  switch (action) {
    case LoopAction::SampleColor: commands.pickColor(); break;
    case LoopAction::Test: commands.test(); break;
    case LoopAction::Save: commands.save(); break;
    case LoopAction::Open: commands.open(); break;
    case LoopAction::OpenDropped: commands.openFile(event.path); break;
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
                  const OtherFormats* otherFormats, const std::optional<std::string>& startFile) {
  MainWindow window(toolkit);
  if (!window.build()) return 1;
  ProgramState state;
  state.previewBox = window.previewBox();
  Commands commands(state, window, dialogs, screen, files, otherFormats);

  if (startFile) {
    toolkit.setBusy(true);
    commands.openFile(*startFile);
    toolkit.setBusy(false);
  }
  for (;;) {
    const UiEvent event = toolkit.waitEvent();
    const LoopAction action = routeEvent(event);
    if (action == LoopAction::Close) break;
    if (action == LoopAction::Ignore) continue;
    // A command runs to its end before the next event is taken.
    toolkit.setBusy(true);
    runCommand(commands, action, event);
    toolkit.setBusy(false);
  }
  // The window lets go of the preview before the state that made it ends.
  window.close();
  return 0;
}

}  // namespace zelvane
