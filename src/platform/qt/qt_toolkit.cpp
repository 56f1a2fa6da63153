#include "platform/qt/qt_toolkit.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <string_view>

#include "platform/qt/bench_marks.h"
#include "platform/qt/caption_fit.h"
#include "platform/qt/image_view.h"
#include "platform/qt/program_icon.h"

namespace zelvane {
namespace {

QString fromUtf8(const char* text) { return QString::fromUtf8(text ? text : ""); }

// The key a layout names: the platform's own for Open or Save, or a fixed one.
QKeySequence keyOf(const char* key) {
  if (!key) return {};
  if (std::string_view(key) == kOpenKey) return QKeySequence(QKeySequence::Open);
  if (std::string_view(key) == kSaveKey) return QKeySequence(QKeySequence::Save);
  return QKeySequence(QString::fromUtf8(key), QKeySequence::PortableText);
}

// A tooltip with the button's key after its text: "View test (Ctrl+T)".
QString tooltipWithKey(const char* tooltip, const QKeySequence& key) {
  QString text = fromUtf8(tooltip);
  if (key.isEmpty()) return text;
  const QString keyText = key.toString(QKeySequence::NativeText);
  return text.isEmpty() ? keyText : text + " (" + keyText + ")";
}

}  // namespace

QtToolkit::QtToolkit() : rightPresses_([this] { queue(UiEvent{UiEventKind::PickColor}); }) {
  qApp->installEventFilter(&rightPresses_);
}

QtToolkit::~QtToolkit() {
  qApp->removeEventFilter(&rightPresses_);
  destroyWindow();
  if (busy_) QApplication::restoreOverrideCursor();
}

bool QtToolkit::createWindow(const WindowLayout& layout) {
  if (window_) return false;
  window_ = std::make_unique<TopWindow>([this] { queue(UiEvent{UiEventKind::CloseRequest}); },
                                        [this](const std::string& path) {
                                          queue(UiEvent{UiEventKind::FileDropped, ControlId{}, path});
                                        });
  window_->setWindowTitle(fromUtf8(layout.title));
  window_->setWindowIcon(programIcon());
  window_->setAttribute(Qt::WA_AlwaysShowToolTips);
  // A sizing border and no limits: the user may make the window any size,
  // and the controls keep their places (no layout manages them). The flags
  // leave out the maximise box (TopWindow).
  window_->resize(layout.clientWidth, layout.clientHeight);
  // The frame's corner, or the client's without one, kept on the screen.
  window_->placeFrame(QPoint(layout.x, layout.y));
  auto* quit = new QShortcut(QKeySequence::Quit, window_.get());
  QObject::connect(quit, &QShortcut::activated, window_.get(), [this] { queue(UiEvent{UiEventKind::CloseRequest}); });
  window_->show();
  return true;
}

void QtToolkit::createControl(const ControlLayout& layout) {
  if (!window_ || controls_.count(layout.id)) return;
  QWidget* widget = makeControl(layout);
  widget->setObjectName(fromUtf8(layout.name));
  widget->setGeometry(layout.x, layout.y, layout.width, layout.height);
  const QKeySequence key = keyOf(layout.key);
  if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !key.isEmpty()) button->setShortcut(key);
  if (layout.tooltip || !key.isEmpty()) widget->setToolTip(tooltipWithKey(layout.tooltip, key));
  fitCaption(*widget);
  widget->show();  // the window is already visible
  controls_[layout.id] = widget;
}

QWidget* QtToolkit::makeControl(const ControlLayout& layout) {
  const ControlId id = layout.id;
  const QString text = fromUtf8(layout.text);
  switch (layout.kind) {
    case ControlKind::ImageView: return new ImageView(window_.get());
    case ControlKind::GroupFrame: return new QGroupBox(text, window_.get());
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(text, window_.get());
      // clicked comes after the tick has changed, and only from the user.
      QObject::connect(box, &QCheckBox::clicked, box, [this, id] { queueControlEvent(id); });
      return box;
    }
    case ControlKind::ColorSwatch: {
      auto* swatch = new QLabel(text, window_.get());
      swatch->setAutoFillBackground(true);
      return swatch;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(text, window_.get());
      button->setAutoDefault(false);  // Enter does nothing
      button->setDefault(false);
      QObject::connect(button, &QPushButton::clicked, button, [this, id] { queueControlEvent(id); });
      return button;
    }
    case ControlKind::ReadOnlyField: {
      auto* field = new QLineEdit(text, window_.get());
      field->setReadOnly(true);
      QObject::connect(field, &QLineEdit::textChanged, field, [this, id] { queueControlEvent(id); });
      QObject::connect(qApp, &QApplication::focusChanged, field, [this, id, field](QWidget* old, QWidget* now) {
        if (old == field || now == field) queueControlEvent(id);
      });
      field->setContextMenuPolicy(Qt::CustomContextMenu);
      QObject::connect(field, &QLineEdit::customContextMenuRequested, field, [this, field](const QPoint& at) {
        menuOwner_ = field;
        menuPosition_ = field->mapToGlobal(at);
      });
      return field;
    }
  }
  return new QWidget(window_.get());
}

double QtToolkit::deviceScale() { return window_ ? window_->devicePixelRatioF() : qApp->devicePixelRatio(); }

QWidget* QtToolkit::control(ControlId id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

void QtToolkit::setControlEnabled(ControlId id, bool enabled) {
  if (QWidget* widget = control(id)) widget->setEnabled(enabled);
}

void QtToolkit::setControlImage(ControlId id, const Picture* picture) {
  if (auto* view = dynamic_cast<ImageView*>(control(id))) view->setPicture(picture);
}

void QtToolkit::setControlText(ControlId id, const std::string& text) {
  QWidget* widget = control(id);
  const QString value = QString::fromStdString(text);
  if (auto* field = qobject_cast<QLineEdit*>(widget)) field->setText(value);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(value);
  else if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(value);
  else if (auto* frame = qobject_cast<QGroupBox*>(widget)) frame->setTitle(value);
}

bool QtToolkit::isChecked(ControlId id) {
  const auto* box = qobject_cast<QCheckBox*>(control(id));
  return box && box->isChecked();
}

void QtToolkit::setControlBackground(ControlId id, std::optional<PackedColor> color) {
  QWidget* widget = control(id);
  if (!widget) return;
  if (!color) {
    widget->setPalette(QPalette());  // inherits the window's colors again
  } else {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(redOf(*color), greenOf(*color), blueOf(*color)));
    widget->setPalette(palette);
  }
  widget->update();  // drawn when the loop next waits
}

// Below the Save button (y 315 to 345), across the window.
void QtToolkit::showStatus(const std::string& text) {
  if (!window_ || (!status_ && text.empty())) return;
  if (!status_) {
    status_ = new QLabel(window_.get());
    status_->setObjectName("StatusLine");
    status_->setGeometry(15, 352, 770, 22);
  }
  auto* line = static_cast<QLabel*>(status_);
  line->setText(fromUtf8(text.c_str()));
  line->setToolTip(line->text());  // whole, where the line cuts it
  line->setVisible(!text.empty());
}

void QtToolkit::destroyWindow() {
  contextMenu_.reset();
  status_ = nullptr;
  controls_.clear();
  window_.reset();
  events_.clear();  // every queued event concerns the window
}

void QtToolkit::showPendingContextMenu() {
  if (!menuOwner_) return;
  auto* field = qobject_cast<QLineEdit*>(menuOwner_.data());
  menuOwner_.clear();
  if (!field) return;
  contextMenu_.reset(field->createStandardContextMenu());
  contextMenu_->popup(menuPosition_);
}

UiEvent QtToolkit::waitEvent() {
  for (;;) {
    if (!events_.empty()) {
      UiEvent event = std::move(events_.front());
      events_.pop_front();
      return event;
    }
    // Without a window no event can come: end rather than wait for ever.
    if (!window_) return UiEvent{UiEventKind::CloseRequest};
    showPendingContextMenu();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

void QtToolkit::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The command blocks the loop: hand the new cursor to the display now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  } else {
    QApplication::restoreOverrideCursor();
    bench_marks::commandDone();
  }
}

void QtToolkit::drawUntilFinished(BackgroundWork& work) {
  // The work's thread wakes the loop as it ends (the dispatcher's wakeUp may
  // be called from any thread).
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  work.whenFinished([dispatcher] {
    if (dispatcher) dispatcher->wakeUp();
  });
  while (!work.finished())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  work.wait();
}

}  // namespace zelvane
