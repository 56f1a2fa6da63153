#pragma once
// A control's caption at the desktop's font: kept where it fits, made a
// little smaller where that makes it fit, and shown whole in the tooltip
// where the fixed layout cannot hold it.
class QWidget;

namespace zelvane {

// Whether the control shows its whole caption at its size and font, by the
// style's own measure of what the caption needs (true for controls without
// a caption).
bool captionFits(const QWidget& control);

// Gives the control the largest font, in half points from the window's
// (the desktop's) down to four fifths of it, at which its caption fits. When
// none does, the control keeps the window's font and its tooltip starts with
// the whole caption.
void fitCaption(QWidget& control);

}  // namespace zelvane
