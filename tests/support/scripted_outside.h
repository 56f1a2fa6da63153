#pragma once
// The outside world as the tests script it: file dialogs that answer from a
// list and record every request and message box, and a screen whose cursor
// and pixels the test sets.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/screen.h"

namespace zelvane {

struct ShownMessage {
  std::string title;
  std::string text;
  MessageIcon icon = MessageIcon::None;
};

class ScriptedDialogs final : public Dialogs {
 public:
  // Answers for the next file dialogs, in order; none is a cancel.
  std::deque<std::optional<std::string>> answers;
  std::vector<FileDialogRequest> requests;
  std::vector<ShownMessage> messages;

  std::optional<std::string> chooseFilePath(const FileDialogRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) {
      ADD_FAILURE() << "a file dialog opened that the test did not expect: " << request.title;
      return std::nullopt;
    }
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void messageBox(const std::string& title, const std::string& text, MessageIcon icon) override {
    messages.push_back({title, text, icon});
  }
};

// A screen whose pixels and cursor the test sets; it records where it was read.
class ScriptedScreen final : public Screen {
 public:
  std::optional<ScreenPoint> cursor = ScreenPoint{};  // none: unreadable
  std::map<std::pair<int, int>, PackedColor> pixels;  // missing: unreadable
  std::vector<ScreenPoint> reads;

  std::optional<ScreenPoint> cursorPosition() override { return cursor; }
  std::optional<PackedColor> pixelColor(ScreenPoint point) override {
    reads.push_back(point);
    auto it = pixels.find({point.x, point.y});
    if (it == pixels.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace zelvane
