#pragma once
// A toolkit without a display: it records every call, hands out scripted
// events and answers check-box reads from the test, so the window and the
// commands can be checked call by call.
#include <deque>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit.h"
#include "ui/window_layout.h"

namespace zelvane {

class RecordingToolkit : public Toolkit {
 public:
  bool windowCanBeCreated = true;
  double scale = 1.0;                       // what deviceScale answers
  std::vector<std::string> calls;           // "createWindow", "createControl 2", ...
  std::deque<UiEvent> script;               // what waitEvent hands out
  std::map<int, int> ticks;                 // check box id -> 1 when ticked
  std::map<int, std::int32_t> backgrounds;  // control id -> color
  std::map<int, std::string> texts;
  std::map<int, std::optional<Picture>> images;  // what each view shows now
  WindowLayout window{};
  std::vector<ControlLayout> controls;

  void tickOnly(std::initializer_list<int> ids) {
    ticks.clear();
    for (int id : ids) ticks[id] = 1;
  }
  void tickAllClassesBut(std::initializer_list<int> unticked) {
    ticks.clear();
    for (int id : kKeepBoxes) ticks[id] = 1;
    for (int id : unticked) ticks[id] = 0;
  }
  // What the preview view shows, or null.
  const Picture* preview() const {
    const auto it = images.find(PreviewView);
    return it == images.end() || !it->second ? nullptr : &*it->second;
  }
  int count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }

  bool createWindow(const WindowLayout& layout) override {
    calls.push_back("createWindow");
    window = layout;
    return windowCanBeCreated;
  }
  double deviceScale() override { return scale; }
  void createControl(const ControlLayout& layout) override {
    calls.push_back("createControl " + std::to_string(layout.id));
    controls.push_back(layout);
  }
  void setControlEnabled(int id, bool enabled) override {
    calls.push_back((enabled ? "enable " : "disable ") + std::to_string(id));
  }
  void setControlImage(int id, const Picture* picture) override {
    calls.push_back("setControlImage " + std::to_string(id));
    images[id] = picture ? std::optional<Picture>(*picture) : std::nullopt;
  }
  void setControlText(int id, const std::string& text) override {
    calls.push_back("setControlText " + std::to_string(id));
    texts[id] = text;
  }
  int checkState(int id) override { return ticks.count(id) ? ticks[id] : 0; }
  void setControlBackground(int id, std::int32_t color) override {
    calls.push_back("setControlBackground " + std::to_string(id));
    backgrounds[id] = color;
  }
  void destroyWindow() override {
    calls.push_back("destroyWindow");
    images.clear();
  }
  UiEvent waitEvent() override {
    calls.push_back("waitEvent");
    if (script.empty()) return UiEvent{CloseRequest, 0, kMainWindowNumber};
    const UiEvent event = script.front();
    script.pop_front();
    return event;
  }
  void setBusy(bool busy) override { calls.push_back(busy ? "busy" : "idle"); }
};

}  // namespace zelvane
