#pragma once
// The user's commands: Open, Test, Reset, Save and the color pick. Each acts
// on the program state and on what it is given, nothing else.
#include <string>

#include "app/picture_opening.h"
#include "app/program_state.h"
#include "app/window_view.h"
#include "core/spare_cores.h"
#include "formats/readers.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/screen.h"

namespace zelvane {

class Commands {
 public:
  // Pictures are opened by `readers`.
  Commands(ProgramState& state, WindowView& view, Dialogs& dialogs, Screen& screen, FileSystem& files,
           const Readers& readers)
      : state_(state), view_(view), dialogs_(dialogs), screen_(screen), files_(files), readers_(readers) {}

  // Asks for a picture, opens it and shows its preview. A picture that
  // cannot be opened is named with the reason, and nothing changes.
  void open();
  // Opens the picture at a full path as if it had been chosen in the open
  // dialog (from the command line, or dropped on the window). It is read on
  // a thread of its own while the window draws.
  void openFile(const std::string& path);
  // Ends an open begun earlier (the file named on the command line, read
  // while the window was made) as openFile ends: its preview refitted when
  // the window's box is not the one it was fitted to.
  void finishOpen(PictureOpening& opening);
  // Shows the unfiltered preview filtered with the current settings (what
  // Save would write, scaled), or opens a picture when there is none.
  void test();
  // Shows the unfiltered preview of the opened picture.
  void reset();
  // Writes the opened picture, filtered on its way to the encoder, as a JPEG
  // file under a name that nothing holds yet.
  void save();
  // Reads the color under the cursor: it sets the correction band and shows
  // in the swatch.
  void pickColor();

 private:
  void showUnfilteredPreview();
  FilterSettings currentSettings();
  void tell(const std::string& title, const std::string& text, MessageIcon icon);

  ProgramState& state_;
  WindowView& view_;
  Dialogs& dialogs_;
  Screen& screen_;
  FileSystem& files_;
  const Readers& readers_;
  SpareCores cores_;  // the window's: its thread keeps one busy
};

}  // namespace zelvane
