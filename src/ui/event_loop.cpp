#include "ui/event_loop.h"

#include <array>
#include <optional>

#include "app/commands.h"
#include "ui/main_window.h"
#include "ui/window_layout.h"

namespace zelvane {
namespace {

struct Route {
  UiEventKind kind;
  std::optional<ControlId> control;  // none, or the control a Control event must come from
  LoopAction action;
};

// Every event that matches no row is ignored: the other controls, every
// other kind.
constexpr auto kRoutes = std::to_array<Route>({
    {UiEventKind::PickColor, std::nullopt, LoopAction::PickColor},
    {UiEventKind::Control, TestButton, LoopAction::Test},
    {UiEventKind::Control, SaveButton, LoopAction::Save},
    {UiEventKind::Control, BrowseButton, LoopAction::Open},
    {UiEventKind::Control, ResetButton, LoopAction::Reset},
    {UiEventKind::FileDropped, std::nullopt, LoopAction::OpenDropped},
    {UiEventKind::CloseRequest, std::nullopt, LoopAction::Close},
});

bool matches(const Route& route, const UiEvent& event) {
  return route.kind == event.kind && (!route.control || route.control == event.control);
}

void runCommand(Commands& commands, LoopAction action, const UiEvent& event) {
  switch (action) {
    case LoopAction::PickColor: commands.pickColor(); break;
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

int runMainWindow(Toolkit& toolkit, Dialogs& dialogs, Screen& screen, FileSystem& files, const Readers& readers,
                  const std::optional<std::string>& startFile) {
  if (!startFile) return runMainWindow(toolkit, dialogs, screen, files, readers, nullptr);
  // Read while the window is made, as from the command line.
  PictureOpening opening(*startFile, readers, kPreviewBox);
  return runMainWindow(toolkit, dialogs, screen, files, readers, &opening);
}

int runMainWindow(Toolkit& toolkit, Dialogs& dialogs, Screen& screen, FileSystem& files, const Readers& readers,
                  PictureOpening* started) {
  MainWindow window(toolkit);
  if (!window.build()) return 1;
  ProgramState state;
  state.previewBox = window.previewBox();
  Commands commands(state, window, dialogs, screen, files, readers);

  if (started) {
    toolkit.setBusy(true);
    commands.finishOpen(*started);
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
