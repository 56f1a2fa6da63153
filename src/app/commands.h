#pragma once
// The user's commands: Open, Test, Reset, Save and the color pick. Each acts
// on the program state and on what it is given, nothing else.
#include <string>

#include "app/program_state.h"
#include "app/window_view.h"
#include "formats/other_formats.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/screen.h"

namespace zelvane {

class Commands {
 public:
  // `otherFormats` reads what our own readers do not (null: BMP and JPEG only).
  Commands(ProgramState& state, WindowView& view, Dialogs& dialogs, Screen& screen, FileSystem& files,
           const OtherFormats* otherFormats = nullptr)
      : state_(state), view_(view), dialogs_(dialogs), screen_(screen), files_(files), otherFormats_(otherFormats) {}

  // Asks for a picture, opens it and shows its preview. A picture that
  // cannot be opened is named with the reason, and nothing changes.
  void open();
  // Opens the picture at a full path as if it had been chosen in the open
  // dialog (from the command line, or dropped on the window).
  void openFile(const std::string& path);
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
  void showFreshPreview();
  void showUnfilteredPreview();
  FilterSettings currentSettings();
  void tell(const std::string& title, const std::string& text, MessageIcon icon);

  ProgramState& state_;
  WindowView& view_;
  Dialogs& dialogs_;
  Screen& screen_;
  FileSystem& files_;
  const OtherFormats* otherFormats_;
};

}  // namespace zelvane
