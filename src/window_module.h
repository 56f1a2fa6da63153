#pragma once
// What the window module (window_module.cpp) gives the program.
#include <cstdint>

namespace zelvane {

class PictureOpening;
class Readers;

// What the program hands the window: the readers it opens pictures with, and
// the picture named on the command line, already being read on a thread of
// its own while the module and Qt load (null when none was named).
struct WindowStart {
  const Readers* readers;
  PictureOpening* opening;
};

struct WindowModuleTable {
  static constexpr std::uint32_t kVersion = 2;
  // Runs the window for the command line (argv lives as long as the process);
  // gives the exit status.
  int (*run)(int argc, char** argv, const WindowStart& start);
};

}  // namespace zelvane
