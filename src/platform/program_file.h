#pragma once
// The running program's own file.
#include <string>

namespace zelvane {

// Its full path, from /proc/self/exe; "" when /proc is not mounted. Under a
// tool that runs the program in its own process (valgrind), the program's
// path, where executing "/proc/self/exe" would run the tool.
std::string programFile();

}  // namespace zelvane
