// Built only by the layers test, which expects it not to build: the color
// layer must not reach the window's layout.
#include "color/hue_band.h"
#include "ui/window_layout.h"
