#pragma once
// A batch over several threads: each takes the next file, so no more
// pictures are held at once than there are threads. Messages come in the
// order of the files, whichever thread finishes first.
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "codec/other_formats.h"

namespace zelvane {

struct BatchConsole {
  std::ostream& out;  // the summary
  std::ostream& err;  // one line per file not written; the progress bar
  bool errIsTerminal = false;
};

struct BatchTally {
  int written = 0;
  int refused = 0;
  int failed = 0;
  int notDone = 0;  // left when the run was stopped
};

// Filters every file of the options into its output (`outputs`, in the same
// order) and reports as it goes; a stop ends the files in progress without a
// trace and starts no more. A file whose entry in `kept` is not empty is
// refused with that message, unread (see outputsThatAreInputs).
BatchTally runBatchFiles(const BatchOptions& options, const std::vector<std::string>& outputs,
                         const std::vector<std::string>& kept, const BatchConsole& console, const OtherFormats* others,
                         const std::stop_token& stop);

// "3 written, 1 refused, 0 failed", and what was not done when stopped.
std::string summaryOf(const BatchTally& tally);

}  // namespace zelvane
