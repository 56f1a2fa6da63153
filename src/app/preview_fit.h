#pragma once
// The size the preview of a picture gets in the window's preview box.
#include "core/picture.h"

namespace zelvane {

// A picture inside the box keeps its size; otherwise one side is pinned to
// the box and the other follows the aspect ratio, computed as the constant
// divided by the quotient of the sides (that order decides the halfway
// cases), ties to even.
PictureSize fittedPreviewSize(PictureSize picture, PictureSize box);

}  // namespace zelvane
