#pragma once
// A batch over several threads: each takes the next file, so no more
// pictures are held at once than there are threads. Messages come in the
// order of the files, whichever thread finishes first.
#include <atomic>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include "batch/batch_options.h"
#include "batch/file_list.h"
#include "batch/input_walk.h"
#include "core/memory_pool.h"
#include "core/spare_cores.h"
#include "formats/readers.h"

namespace zelvane {

struct BatchConsole {
  std::ostream& out;  // the summary
  std::ostream& err;  // one line per file not written; the progress bar
  bool errIsTerminal = false;
  int errFd = -1;  // the descriptor behind `err`, whose terminal's width the bar fits
  // Counts the terminal's resizes (SIGWINCH), when something watches them:
  // the width is read again when it changes.
  const std::atomic<unsigned>* resizes = nullptr;
};

struct BatchTally {
  int written = 0;
  int damaged = 0;  // of those written: opened from a damaged file
  int refused = 0;
  int failed = 0;
  int notDone = 0;      // left when the run was stopped
  int existing = 0;     // skipped, their outputs there before (--skip-existing)
  int notPictures = 0;  // files of a folder walk (-r) that are no pictures
};

// Filters every input into the output folder and reports as it goes, in the
// inputs' order; a later file whose output name an earlier one took is
// refused. A file of the command line whose entry in `kept` is not empty is
// refused with that message, unread (see outputsThatAreInputs). A stop ends
// the files in progress without a trace and starts no more. The files opened
// at once share `memory`, their helper threads `cores`.
BatchTally runBatchFiles(const BatchOptions& options, InputWalk& files, const std::vector<std::string>& kept,
                         const BatchConsole& console, const Readers& readers, MemoryPool& memory, SpareCores& cores,
                         const std::stop_token& stop);

// "3 written (1 damaged), 1 refused, 0 failed", what was skipped ("2 there
// before (skipped)", "1 not a picture (skipped)"), and what was not done
// when stopped.
std::string summaryOf(const BatchTally& tally);

}  // namespace zelvane
