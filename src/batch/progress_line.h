#pragma once
// The progress bar a batch run draws on a terminal.
#include <string>

namespace zelvane {

struct BatchProgress {
  int done = 0;
  int total = 0;          // -1 while unknown (a list read as the run goes)
  double megapixels = 0;  // of the pictures done
  double seconds = 0;     // since the run began
};

// "[##########----------]  12/40 files  31.2 MP/s  0:42 left"; the time left
// is the time per file so far times the files to go. Fitted into `columns`
// less one (a line that reaches the last column can wrap), by a shorter bar,
// then fewer words: "[####---]  12/40  0:42 left", "12/40  0:42 left",
// "12/40"; `columns` 0 (not known) is taken as 80.
std::string progressLine(const BatchProgress& progress, int columns = 0);

}  // namespace zelvane
