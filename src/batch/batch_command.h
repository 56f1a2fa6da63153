#pragma once
// The batch mode as the program's command line starts it: no window, no
// display.
#include <span>
#include <string>

#include "batch/batch_options.h"
#include "batch/batch_run.h"
#include "formats/other_formats.h"

namespace zelvane {

// Runs the batch the arguments (after the program's name) ask for. Exit
// status: 0 when every file was written, 1 when any was refused or failed,
// 2 for a usage error (said in one line on `err`), 128 + the signal when
// Ctrl+C or SIGTERM stopped it.
int runBatch(std::span<const std::string> args, const BatchConsole& console, const OtherFormats* others);

// The paragraph of `zelvane --help` about the batch mode.
std::string batchHelp();

}  // namespace zelvane
