#pragma once
// The outside world as the tests script it: file dialogs that answer from a
// list and record every request and message box, and a screen whose cursor
// and pixels the test sets.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs.h"
#include "platform/screen.h"

namespace zelvane {

struct ShownMessage {
  std::string title;
  std::string text;
  int flags = 0;
};

class ScriptedDialogs final : public Dialogs {
 public:
  // Answers for the next file dialogs, in order; "" is a cancel.
  std::deque<std::string> answers;
  std::vector<FileDialogRequest> requests;
  std::vector<ShownMessage> messages;

  std::string chooseFilePath(const FileDialogRequest& request) override {
    requests.push_back(request);
    if (answers.empty()) {
      ADD_FAILURE() << "a file dialog opened that the test did not expect: " << request.title;
      return "";
    }
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }
  int messageBox(const std::string& title, const std::string& text, int flags) override {
    messages.push_back({title, text, flags});
    return 1;
  }
};

// A screen whose pixels and cursor the test sets; it records where it was read.
class ScriptedScreen final : public Screen {
 public:
  bool cursorReadable = true;
  ScreenPoint cursor;
  std::map<std::pair<int, int>, std::uint32_t> pixels;  // missing: unreadable
  std::vector<ScreenPoint> reads;

  bool cursorPosition(ScreenPoint& point) override {
    if (!cursorReadable) return false;
    point = cursor;
    return true;
  }
  std::uint32_t pixelColor(ScreenPoint point) override {
    reads.push_back(point);
    auto it = pixels.find({point.x, point.y});
    return it == pixels.end() ? kUnreadablePixel : it->second;
  }
};

}  // namespace zelvane
