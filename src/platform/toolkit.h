#pragma once
// The windowing toolkit as the program sees it: one main window holding
// controls addressed by their ids, and a queue of events. The real
// implementation is Qt's (platform/qt); tests use a recording one.
#include <optional>
#include <string>

#include "core/background_work.h"
#include "core/packed_color.h"
#include "core/picture.h"

namespace zelvane {

// A control of the main window. The window's layout names its controls; to
// the toolkit an id is only a key.
enum class ControlId : int {};

enum class UiEventKind {
  Control,       // a control reported a user action
  CloseRequest,  // the user asked to close the main window
  PickColor,     // the user asked for the color under the pointer: the right
                 // button went down in a window of ours
  FileDropped,   // a file was dropped on the main window
};

struct UiEvent {
  UiEventKind kind = UiEventKind::CloseRequest;
  ControlId control = ControlId{};  // for Control
  std::string path = {};            // for FileDropped: the file's full path
};

enum class ControlKind { ImageView, GroupFrame, CheckBox, ColorSwatch, PushButton, ReadOnlyField };

struct ControlLayout {
  ControlId id;
  const char* name;
  ControlKind kind;
  int x, y, width, height;
  const char* text;     // "" for none
  const char* tooltip;  // nullptr for none
  // The key that presses the button: nullptr for none, a key in portable
  // text ("Ctrl+T"), or kOpenKey or kSaveKey for the platform's own key. A
  // tooltip names the key after its text.
  const char* key;
};

inline constexpr const char kOpenKey[] = "<standard Open>";
inline constexpr const char kSaveKey[] = "<standard Save>";

struct WindowLayout {
  const char* title;
  // Top-left corner of the window's frame on the screen, where the whole
  // frame fits the screen's free area there; else the window is moved just
  // enough to fit, or centered when it is larger.
  int x, y;
  int clientWidth, clientHeight;
};

class Toolkit {
 public:
  virtual ~Toolkit() = default;

  // Creates and shows the main window; false when it cannot be made. The
  // platform's Quit key asks to close it, as its close box does; a file
  // dropped on it is reported as FileDropped.
  virtual bool createWindow(const WindowLayout& layout) = 0;
  // Device pixels per layout pixel of the main window (1 without display
  // scaling, 2 on a screen scaled twice).
  virtual double deviceScale() = 0;
  // Creates one control in the main window (creation order is tab order),
  // at the desktop's font. A caption that does not fit its control at that
  // font is made a little smaller where that makes it fit, and is otherwise
  // shown whole in the control's tooltip.
  virtual void createControl(const ControlLayout& layout) = 0;
  virtual void setControlEnabled(ControlId id, bool enabled) = 0;
  // Shows `picture` (sharing its pixels; null for none) in an image view,
  // which takes the picture's size in device pixels: one picture pixel to one
  // device pixel.
  virtual void setControlImage(ControlId id, const Picture* picture) = 0;
  virtual void setControlText(ControlId id, const std::string& text) = 0;
  // Whether the check box is ticked (false for a missing control).
  virtual bool isChecked(ControlId id) = 0;
  // The color behind the control, or none for the window's own.
  virtual void setControlBackground(ControlId id, std::optional<PackedColor> color) = 0;
  // A line of text along the foot of the main window, below the controls,
  // for what the user is told without a dialog ("" hides it).
  virtual void showStatus(const std::string& text) = 0;
  // Destroys the main window and drops the events still queued for it.
  virtual void destroyWindow() = 0;
  // The oldest queued event, waiting for one when none is queued.
  virtual UiEvent waitEvent() = 0;
  // The busy pointer while a command runs.
  virtual void setBusy(bool busy) = 0;
  // Lets the window draw until `work` has finished, then returns; the user's
  // input (keys, buttons) waits until then, so that a command still runs to
  // its end before the next is taken.
  virtual void drawUntilFinished(BackgroundWork& work) = 0;
};

}  // namespace zelvane
