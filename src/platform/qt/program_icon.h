#pragma once
// The program's icon for its window: a ring of seven colored segments, red
// through violet, resting on a gray cog wheel. Its sizes are those `make
// icon` renders from the scalable icon (data/icons/hicolor), built into the
// program.
#include <QIcon>

namespace zelvane {

// Every size built in, from 16 x 16 to 512 x 512.
QIcon programIcon();

}  // namespace zelvane
