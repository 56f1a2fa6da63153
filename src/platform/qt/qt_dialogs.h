#pragma once
// The dialogs on Qt: Qt's message box and file dialogs, modal to the whole
// program, each opened over the program's window.
#include <functional>

#include "platform/dialogs.h"

class QWidget;

namespace zelvane {

class QtDialogs final : public Dialogs {
 public:
  // `mainWindow` gives the window a dialog opens over (null for none: then
  // over the active window, if any).
  explicit QtDialogs(std::function<QWidget*()> mainWindow = {}) : mainWindow_(std::move(mainWindow)) {}

  std::optional<std::string> chooseFilePath(const FileDialogRequest& request) override;  // qt_file_dialog.cpp
  void messageBox(const std::string& title, const std::string& text,
                  MessageIcon icon) override;  // qt_message_box.cpp

 private:
  // The program's main window, else its active window, else null.
  QWidget* owner() const;

  std::function<QWidget*()> mainWindow_;
};

}  // namespace zelvane
