#pragma once
// What the window module (window_module.cpp) gives the program.
#include <cstdint>

namespace zelvane {

struct WindowModuleTable {
  static constexpr std::uint32_t kVersion = 1;
  // Runs the window for the command line (argv lives as long as the process);
  // gives the exit status.
  int (*run)(int argc, char** argv);
};

}  // namespace zelvane
