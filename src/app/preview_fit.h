#pragma once
// The size the preview of a picture gets in the window's preview box.
#include "core/picture.h"

namespace zelvane {

// A picture that fits the box keeps its size, never enlarged. A larger one
// shrinks, keeping its aspect, until both sides fit: one side touches the
// box, the other is rounded half to even and never below 1.
PictureSize fittedPreviewSize(PictureSize picture, PictureSize box);

}  // namespace zelvane
