#include "batch/batch_file.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/failure_text.h"
#include "app/filtered_save.h"
#include "codec/picture_file.h"

namespace zelvane {
namespace {

// Whether both names lead to one file.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

FileOutcome refusedBecauseTaken(const std::string& output) {
  return {FileStatus::Refused, output + " exists already; it is kept (--overwrite replaces it)", 0, {}};
}

}  // namespace

FileOutcome filterFile(const std::string& input, const std::string& output, const BatchOptions& options,
                       const OtherFormats* others, MemoryPool& memory, const std::stop_token& stop) {
  // Checked before the work; the final link checks again, so a file that
  // appears in between is kept as well.
  if (exists(output)) {
    if (!options.overwrite) return refusedBecauseTaken(output);
    // --overwrite is meant for earlier outputs, never for the photo itself.
    if (sameFile(input, output)) return {FileStatus::Refused, output + " is the input itself; it is kept", 0, {}};
  }
  if (stop.stop_requested()) return {};
  MemoryClaim claim(memory);
  DecodeBudget budget;
  budget.maxBytes = std::min(budget.maxBytes, memory.size());
  budget.claim = &claim;
  const Result<Picture> picture = loadPictureFile(input, others, budget);
  claim.admitted();  // also when the file failed before its claim was whole
  if (!picture) return {FileStatus::Failed, "cannot open " + input + ": " + asClause(picture.failure().reason), 0, {}};
  const double megapixels = double(picture->width()) * picture->height() / 1e6;
  const ExistingName existing = options.overwrite ? ExistingName::Replace : ExistingName::Keep;
  const ReadNotes notes = picture->readNotes() ? *picture->readNotes() : ReadNotes{};
  const Outcome saved = writeFilteredJpeg(output, *picture, options.filter, options.quality, existing, stop);
  FileOutcome outcome;
  if (saved) outcome = {FileStatus::Written, "", megapixels, {}};
  else if (saved.failure().kind == FailureKind::Stopped) outcome = {FileStatus::NotDone, "", megapixels, {}};
  else if (saved.failure().kind == FailureKind::NameTaken) outcome = refusedBecauseTaken(output);
  else
    outcome = {FileStatus::Failed, "cannot save " + output + ": " + asClause(saved.failure().reason), megapixels, {}};
  outcome.notes = notes;
  return outcome;
}

}  // namespace zelvane
