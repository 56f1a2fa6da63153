#include "batch/batch_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/failure_text.h"
#include "batch/input_guard.h"
#include "core/orientation.h"
#include "core/shown_name.h"
#include "formats/picture_file.h"
#include "save/filtered_save.h"

namespace zelvane {
namespace {

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

FileOutcome refusedBecauseTaken(const std::string& output) {
  return {FileStatus::Refused, shownName(output) + " exists already; it is kept (--overwrite replaces it)", 0, {}};
}

// A decode that saw the stop leaves the file not done, as one never begun.
FileOutcome cannotOpen(const std::string& input, const Failure& failure) {
  if (failure.kind == FailureKind::Stopped) return {};
  return {FileStatus::Failed, "cannot open " + shownName(input) + ": " + asClause(failure.reason), 0, {}};
}

FileOutcome withNotes(FileOutcome outcome, ReadNotes notes) {
  outcome.notes = std::move(notes);
  return outcome;
}

}  // namespace

FileOutcome filterFile(const std::string& input, const std::string& output, const BatchOptions& options,
                       const Readers& readers, MemoryPool& memory, SpareCores& cores, const std::stop_token& stop) {
  // Checked before the work; the final link checks again, so a file that
  // appears in between is kept as well.
  if (exists(output)) {
    if (options.skipExisting) return {FileStatus::Existing, "", 0, {}};
    if (!options.overwrite) return refusedBecauseTaken(output);
    // --overwrite is meant for earlier outputs, never for the photo itself.
    if (const std::optional<FileIdentity> outputFile = identityOf(output);
        outputFile && outputFile == identityOf(input))
      return {FileStatus::Refused, shownName(output) + " is the input itself; it is kept", 0, {}};
  }
  if (stop.stop_requested()) return {};
  const ExistingName existing = options.overwrite ? ExistingName::Replace : ExistingName::Keep;
  // The file's claim on the run's memory is held until it is saved.
  MemoryClaim claim(memory);
  DecodeBudget budget;
  budget.maxBytes = std::min(budget.maxBytes, memory.size());
  budget.claim = &claim;
  budget.limit = options.memoryBytes > 0 ? MemoryLimit::MemoryOption : MemoryLimit::RunDefault;
  budget.stop = &stop;
  Result<std::unique_ptr<JpegRowReader>> jpeg = openJpegRows(input, budget);
  if (!jpeg) return cannotOpen(input, jpeg.failure());
  // A JPEG stored upright goes through a band of rows at a time; anything
  // else is held whole, as the window holds it.
  Result<Picture> picture = Failure{FailureKind::NotAPicture, ""};
  double megapixels = 0;
  Outcome saved = Done{};
  ReadNotes notes;
  if (*jpeg && (*jpeg)->orientation() == kUpright) {
    claim.admitted();
    JpegRowReader& reader = **jpeg;
    megapixels = double(reader.storedSize().width) * reader.storedSize().height / 1e6;
    const RowsSaved streamed =
        writeFilteredJpegRows(output, reader, options.filter, options.quality, existing, stop, &cores);
    // libjpeg warns of damage only as it reads the rows.
    notes = reader.notes();
    if (streamed.unreadable) return withNotes(cannotOpen(input, *streamed.unreadable), notes);
    saved = streamed.saved;
  } else {
    picture = *jpeg ? (*jpeg)->readPicture() : loadPictureFile(input, readers, budget, stop);
    claim.admitted();  // also when the file failed before its claim was whole
    jpeg->reset();
    if (!picture) return cannotOpen(input, picture.failure());
    megapixels = double(picture->width()) * picture->height() / 1e6;
    if (picture->readNotes()) notes = *picture->readNotes();
    saved = writeFilteredJpeg(output, *picture, options.filter, options.quality, existing, stop, &cores);
  }
  if (saved) return {FileStatus::Written, "", megapixels, notes};
  switch (saved.failure().kind) {
    case FailureKind::Stopped: return {FileStatus::NotDone, "", megapixels, notes};
    case FailureKind::NameTaken:
      if (options.skipExisting) return {FileStatus::Existing, "", megapixels, notes};
      return withNotes(refusedBecauseTaken(output), notes);
    default:
      return {FileStatus::Failed, "cannot save " + shownName(output) + ": " + asClause(saved.failure().reason),
              megapixels, notes, saved.failure().error};
  }
}

}  // namespace zelvane
