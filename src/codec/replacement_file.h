#pragma once
// A file written without a name in its target folder and given its name only
// when complete, so that a failed or killed write leaves nothing behind and
// never removes a file that was there. Where the file system cannot make
// unnamed files, a temporary name beside the target serves instead; and as
// Linux cannot put an unnamed file in the place of an existing one, a
// replacement is named for the moment before its rename. Those names are
// the pattern of save_leftovers.h, so a later run removes them if a kill
// leaves them.
#include <cstdio>
#include <string>

#include "core/result.h"

namespace zelvane {

// What the final step does when something exists under the target's name.
enum class ExistingName {
  Keep,     // the write is refused with NameTaken; checked by the final step itself
  Replace,  // replaced; a file's permission bits kept (not setuid, setgid, sticky)
};

struct ReplacementFile {
  std::FILE* stream = nullptr;  // open for binary writing while in progress
  std::string finalPath;
  std::string temporaryPath;  // "" while the file has no name
  ExistingName existing = ExistingName::Keep;
};

// Starts the file in the target's folder; a failure (with the system's
// reason) when the folder is missing or not writable.
[[nodiscard]] Result<ReplacementFile> beginReplacement(const std::string& path,
                                                       ExistingName existing = ExistingName::Keep);
// Flushes, syncs and closes the file and gives it its final name; on any
// failure nothing remains of it.
[[nodiscard]] Outcome commitReplacement(ReplacementFile& file);
// Closes and drops the file.
void abandonReplacement(ReplacementFile& file);

}  // namespace zelvane
