#pragma once
// What the command tests run against: the real commands and MainWindow over
// the recording toolkit, scripted dialogs and screen, the real file system
// and a scratch folder for real files.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/commands.h"
#include "app/program_state.h"
#include "platform/file_system.h"
#include "support/recording_toolkit.h"
#include "support/scratch_folder.h"
#include "support/scripted_outside.h"
#include "ui/main_window.h"

namespace zelvane {

class CommandTest : public ::testing::Test {
 protected:
  RecordingToolkit toolkit_;
  MainWindow window_{toolkit_};
  ScriptedDialogs dialogs_;
  ScriptedScreen screen_;
  PosixFileSystem files_;
  ProgramState state_;
  const Readers readers_;
  Commands commands_{state_, window_, dialogs_, screen_, files_, readers_};
  ScratchFolder folder_;

  std::string pathOf(const std::string& name) const { return folder_.file(name); }

  // Opens the file through the Open command with the dialog answering `path`.
  // None answers as a cancel.
  void openThroughDialog(const std::optional<std::string>& path) {
    dialogs_.answers.push_back(path);
    commands_.open();
  }
  void saveThroughDialog(const std::optional<std::string>& path) {
    dialogs_.answers.push_back(path);
    commands_.save();
  }
  // What the window's preview shows now.
  const Picture* shownPreview() const { return toolkit_.preview(); }
};

}  // namespace zelvane
