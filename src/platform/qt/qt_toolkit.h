#pragma once
// The toolkit on Qt Widgets. Qt's signals, the close request and the right
// presses seen by an application-wide filter append to one FIFO of UiEvents;
// waitEvent pops it and otherwise lets Qt handle the window system's events.
#include <QPoint>
#include <QPointer>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "platform/qt/right_press_filter.h"
#include "platform/qt/top_window.h"
#include "platform/toolkit.h"

class QMenu;

namespace zelvane {

class QtToolkit final : public Toolkit {
 public:
  QtToolkit();
  ~QtToolkit() override;

  bool createWindow(const WindowLayout& layout) override;
  double deviceScale() override;
  void createControl(const ControlLayout& layout) override;
  void setControlEnabled(ControlId id, bool enabled) override;
  void setControlImage(ControlId id, const Picture* picture) override;
  void setControlText(ControlId id, const std::string& text) override;
  bool isChecked(ControlId id) override;
  void setControlBackground(ControlId id, std::optional<PackedColor> color) override;
  void showStatus(const std::string& text) override;
  void destroyWindow() override;
  UiEvent waitEvent() override;
  void setBusy(bool busy) override;
  void drawUntilFinished(BackgroundWork& work) override;

  // The Qt objects behind the ids (null when absent), for tests.
  QWidget* window() const { return window_.get(); }
  QWidget* control(ControlId id) const;
  // Events queued and not yet taken.
  std::size_t pendingEvents() const { return events_.size(); }

 private:
  QWidget* makeControl(const ControlLayout& layout);
  void queue(UiEvent event) { events_.push_back(std::move(event)); }
  void queueControlEvent(ControlId id) { queue(UiEvent{UiEventKind::Control, id}); }
  void showPendingContextMenu();

  std::unique_ptr<TopWindow> window_;
  std::map<ControlId, QWidget*> controls_;  // owned by window_
  QWidget* status_ = nullptr;               // owned by window_; made when first shown
  std::deque<UiEvent> events_;
  RightPressFilter rightPresses_;
  bool busy_ = false;
  // The path field's context menu opens once the right press that asked for
  // it has been taken from the queue, so a color pick there sees the field.
  QPointer<QWidget> menuOwner_;
  QPoint menuPosition_;
  std::unique_ptr<QMenu> contextMenu_;
};

}  // namespace zelvane
