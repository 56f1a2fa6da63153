#pragma once
// The progress bar a batch run draws on a terminal.
#include <string>

namespace zelvane {

struct BatchProgress {
  int done = 0;
  int total = 0;
  double megapixels = 0;  // of the pictures done
  double seconds = 0;     // since the run began
};

// "[##########----------]  12/40 files  31.2 MP/s  0:42 left"; the time left
// is the time per file so far times the files to go.
std::string progressLine(const BatchProgress& progress);

}  // namespace zelvane
