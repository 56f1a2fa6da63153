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
  // Why the output folder took no more files ("cannot write into out: no
  // space left on device"), "" when it took every one it was given; with it,
  // when a re-run can do the rest ("when there is room"), and what of a list
  // or a walk was left unread ("the rest of the list", or "").
  std::string deadOutput;
  std::string rerunWhen;
  std::string restUnread;
};

// Filters every input into the output folder and reports as it goes, in the
// inputs' order; a later file whose output name an earlier one took is
// refused. A file of the command line whose entry in `kept` is not empty is
// refused with that message, unread (see outputsThatAreInputs). A stop ends
// the files in progress without a trace and starts no more. An output folder
// that is gone, read-only or full requests that stop itself, at the first
// save it fails: the files after it would all be decoded for nothing. The
// files opened at once share `memory`, their helper threads `cores`.
BatchTally runBatchFiles(const BatchOptions& options, InputWalk& files, const std::vector<std::string>& kept,
                         const BatchConsole& console, const Readers& readers, MemoryPool& memory, SpareCores& cores,
                         std::stop_source stop);

// "3 written (1 damaged), 1 refused, 0 failed", what was skipped ("2 there
// before (skipped)", "1 not a picture (skipped)"), and what was not done
// when stopped.
std::string summaryOf(const BatchTally& tally);

// The line of a run that its output folder stopped, with what is left and
// how to do it: "cannot write into out: no space left on device; stopped
// with 7 files not done (re-run with --skip-existing when there is room)".
std::string deadOutputLine(const BatchTally& tally);

}  // namespace zelvane
