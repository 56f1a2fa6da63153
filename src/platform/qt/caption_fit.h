#pragma once
// A control's caption at the desktop's font: kept where it fits, made
// smaller where that makes it fit, and shown whole in the tooltip where the
// fixed layout cannot hold it even at the smallest legible size.
class QWidget;

namespace zelvane {

// The smallest size a caption is drawn at, in points: DejaVu Sans, Cantarell
// and Noto Sans all stay legible at 7 pt on a screen of 96 dpi, and 7 pt
// holds every caption but the correction box's at the desktop sizes of
// today (9 to 12 pt).
inline constexpr double kSmallestCaptionPoints = 7.0;

// Whether the control shows its whole caption at its size and font: the
// caption's width and height by the font's metrics against the room the
// style leaves it in the control's rectangle (true for controls without a
// caption).
bool captionFits(const QWidget& control);

// Gives the control the largest font, in half points from the window's
// (the desktop's) down to kSmallestCaptionPoints, at which its caption fits.
// When none does, the control keeps the window's font and its tooltip starts
// with the whole caption.
void fitCaption(QWidget& control);

}  // namespace zelvane
