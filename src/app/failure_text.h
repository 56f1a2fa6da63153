#pragma once
// A failure's reason as the end of a sentence the user reads.
#include <string>

namespace zelvane {

// "Permission denied" from the system reads "permission denied" after a
// colon; reasons of our own are lower case already, and "JPEG" stays as it is.
// A library's reason may end in a new line (libheif's do) or hold one: the
// ends are trimmed and a line break inside becomes a blank, so that a reason
// is never more than the one line it is put in.
std::string asClause(std::string reason);

}  // namespace zelvane
