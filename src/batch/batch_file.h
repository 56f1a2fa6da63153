#pragma once
// One file of a batch: opened, filtered on its way to the encoder and written
// as the window's Save writes it.
#include <stop_token>
#include <string>

#include "batch/batch_options.h"
#include "core/memory_pool.h"
#include "core/picture.h"
#include "core/spare_cores.h"
#include "formats/readers.h"

namespace zelvane {

enum class FileStatus {
  Written,
  Refused,   // something exists under the output name
  Failed,    // the input could not be opened, or the output not written
  NotDone,   // the run was stopped first
  Existing,  // its output was there before, and is kept (--skip-existing)
};

struct FileOutcome {
  FileStatus status = FileStatus::NotDone;
  std::string message;    // for the user, without the program's name; "" when written
  double megapixels = 0;  // of the picture, once opened
  ReadNotes notes;        // what the reader said about the input
  int saveError = 0;      // the system's errno when the output could not be written
};

// The picture is opened within its share of `memory`, held until it is saved.
FileOutcome filterFile(const std::string& input, const std::string& output, const BatchOptions& options,
                       const Readers& readers, MemoryPool& memory, SpareCores& cores, const std::stop_token& stop);

}  // namespace zelvane
