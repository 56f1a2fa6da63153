#pragma once
// Modal dialogs: the open and save file dialogs and the message box. The real
// ones are Qt's (platform/qt); tests install scripted ones.
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

enum class FileDialogMode { Open, Save };

struct FileFilter {
  std::string description;            // "All supported formats"
  std::vector<std::string> patterns;  // {"*.bmp", "*.jpg", "*.jpeg"}
};

struct FileDialogRequest {
  FileDialogMode mode = FileDialogMode::Open;
  std::string title;
  std::string startFolder;          // "" for none
  std::string proposedName;         // "" for none
  std::vector<FileFilter> filters;  // the first one is selected
};

// The icon beside a message box's text.
enum class MessageIcon { None, Error, Warning };

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen full path, or none when the user cancelled or the dialog failed.
  virtual std::optional<std::string> chooseFilePath(const FileDialogRequest& request) = 0;
  // Shows a modal box with one OK button; returns when it is dismissed.
  virtual void messageBox(const std::string& title, const std::string& text, MessageIcon icon) = 0;
};

}  // namespace zelvane
