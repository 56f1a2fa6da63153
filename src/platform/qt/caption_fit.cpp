#include "platform/qt/caption_fit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

namespace zelvane {
namespace {

QString captionOf(const QWidget& control) {
  if (auto* frame = qobject_cast<const QGroupBox*>(&control)) return frame->title();
  if (auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
  return {};
}

// The caption is set into the top border from where the style puts its
// label; it shows whole when it ends inside the frame's rectangle.
bool frameCaptionFits(const QGroupBox& frame) {
  QStyleOptionGroupBox option;
  option.initFrom(&frame);
  option.text = frame.title();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  const QRect label = frame.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &frame);
  return label.left() >= 0 && label.left() + frame.fontMetrics().horizontalAdvance(frame.title()) <= frame.width();
}

bool buttonCaptionFits(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const QRect room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  const QSize text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
  return text.width() <= room.width() && text.height() <= room.height();
}

// The smallest legible size in the font's own unit: points, or pixels for a
// font the desktop gives in pixels (at the control's screen's resolution).
double smallestSize(const QFont& font, const QWidget& control) {
  if (font.pointSizeF() > 0) return kSmallestCaptionPoints;
  return kSmallestCaptionPoints * control.logicalDpiY() / 72.0;
}

// The font one step smaller (half a point, or a pixel), or false at `smallest`.
bool shrink(QFont& font, double smallest) {
  if (font.pointSizeF() > 0) {
    if (font.pointSizeF() - 0.5 < smallest) return false;
    font.setPointSizeF(font.pointSizeF() - 0.5);
  } else {
    if (font.pixelSize() - 1 < smallest) return false;
    font.setPixelSize(font.pixelSize() - 1);
  }
  return true;
}

}  // namespace

bool captionFits(const QWidget& control) {
  if (auto* frame = qobject_cast<const QGroupBox*>(&control)) return frameCaptionFits(*frame);
  if (auto* box = qobject_cast<const QCheckBox*>(&control))
    return box->sizeHint().width() <= box->width() && box->fontMetrics().height() <= box->height();
  if (auto* button = qobject_cast<const QPushButton*>(&control)) return buttonCaptionFits(*button);
  return true;
}

void fitCaption(QWidget& control) {
  const QString caption = captionOf(control);
  if (caption.isEmpty() || captionFits(control)) return;
  const QFont desktop = control.parentWidget() ? control.parentWidget()->font() : control.font();
  const double smallest = smallestSize(desktop, control);
  QFont font = desktop;
  while (shrink(font, smallest)) {
    control.setFont(font);
    if (captionFits(control)) return;
  }
  control.setFont(desktop);
  const QString tooltip = control.toolTip();
  if (tooltip == caption || tooltip.startsWith(caption + "\n")) return;
  control.setToolTip(tooltip.isEmpty() ? caption : caption + "\n" + tooltip);
}

}  // namespace zelvane
