#pragma once
// A toolkit without a display: it records every call, hands out scripted
// events and answers check-box reads from the test, so the window and the
// commands can be checked call by call.
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/toolkit.h"
#include "support/control_names.h"
#include "ui/window_layout.h"

namespace zelvane {

// One call the toolkit received, with the control it addressed (if any).
struct ToolkitCall {
  enum Op {
    CreateWindow,
    CreateControl,
    Enable,
    Disable,
    SetImage,
    SetText,
    SetBackground,
    DestroyWindow,
    WaitEvent,
    Busy,
    Idle
  };
  Op op;
  std::optional<ControlId> control = std::nullopt;
  bool operator==(const ToolkitCall&) const = default;
};

// "SetText PathField" in a failing test's message.
inline void PrintTo(const ToolkitCall& call, std::ostream* out) {
  static const char* const kOps[] = {"CreateWindow",  "CreateControl", "Enable",    "Disable", "SetImage", "SetText",
                                     "SetBackground", "DestroyWindow", "WaitEvent", "Busy",    "Idle"};
  *out << kOps[call.op];
  if (call.control) *out << ' ' << *call.control;
}

class RecordingToolkit : public Toolkit {
 public:
  using Call = ToolkitCall;

  bool windowCanBeCreated = true;
  double scale = 1.0;                                           // what deviceScale answers
  std::vector<Call> calls;                                      // in the order made
  std::deque<UiEvent> script;                                   // what waitEvent hands out
  std::set<ControlId> ticked;                                   // the ticked check boxes
  std::map<ControlId, std::optional<PackedColor>> backgrounds;  // none: the window's own
  std::map<ControlId, std::string> texts;
  std::string status;                                  // the window's status line
  std::map<ControlId, std::optional<Picture>> images;  // what each view shows now
  std::optional<Picture> lastPreview;                  // the last one shown, kept after the window
  WindowLayout window{};
  std::vector<ControlLayout> controls;

  void tickOnly(const std::vector<ControlId>& ids) { ticked = {ids.begin(), ids.end()}; }
  void tickAllClassesBut(const std::vector<ControlId>& unticked) {
    ticked = {std::begin(kKeepBoxes), std::end(kKeepBoxes)};
    for (ControlId id : unticked) ticked.erase(id);
  }
  // What the preview view shows, or null.
  const Picture* preview() const {
    const auto it = images.find(PreviewView);
    return it == images.end() || !it->second ? nullptr : &*it->second;
  }
  int count(const Call& call) const {
    int n = 0;
    for (const Call& c : calls) n += c == call;
    return n;
  }

  bool createWindow(const WindowLayout& layout) override {
    calls.push_back({Call::CreateWindow});
    window = layout;
    return windowCanBeCreated;
  }
  double deviceScale() override { return scale; }
  void createControl(const ControlLayout& layout) override {
    calls.push_back({Call::CreateControl, layout.id});
    controls.push_back(layout);
  }
  void setControlEnabled(ControlId id, bool enabled) override {
    calls.push_back({enabled ? Call::Enable : Call::Disable, id});
  }
  void setControlImage(ControlId id, const Picture* picture) override {
    calls.push_back({Call::SetImage, id});
    images[id] = picture ? std::optional<Picture>(*picture) : std::nullopt;
    if (id == PreviewView && picture) lastPreview = *picture;
  }
  void showStatus(const std::string& text) override { status = text; }
  void setControlText(ControlId id, const std::string& text) override {
    calls.push_back({Call::SetText, id});
    texts[id] = text;
  }
  bool isChecked(ControlId id) override { return ticked.count(id) > 0; }
  void setControlBackground(ControlId id, std::optional<PackedColor> color) override {
    calls.push_back({Call::SetBackground, id});
    backgrounds[id] = color;
  }
  void destroyWindow() override {
    calls.push_back({Call::DestroyWindow});
    images.clear();
  }
  UiEvent waitEvent() override {
    calls.push_back({Call::WaitEvent});
    if (script.empty()) return UiEvent{UiEventKind::CloseRequest};
    UiEvent event = script.front();
    script.pop_front();
    return event;
  }
  void setBusy(bool busy) override { calls.push_back({busy ? Call::Busy : Call::Idle}); }
  // The work runs on its own thread, as on Qt; nothing is drawn meanwhile.
  void drawUntilFinished(BackgroundWork& work) override {
    ++workWaitedFor;
    work.wait();
  }
  int workWaitedFor = 0;  // how many times drawUntilFinished was called
};

}  // namespace zelvane
