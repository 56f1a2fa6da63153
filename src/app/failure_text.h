#pragma once
// A failure's reason as the end of a sentence the user reads.
#include <string>

namespace zelvane {

// "Permission denied" from the system reads "permission denied" after a
// colon; reasons of our own are lower case already, and "JPEG" stays as it is.
std::string asClause(std::string reason);

}  // namespace zelvane
