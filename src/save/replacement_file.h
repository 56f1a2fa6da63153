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
#include <utility>

#include "core/file_owners.h"
#include "core/result.h"

namespace zelvane {

// What the final step does when something exists under the target's name.
enum class ExistingName {
  Keep,     // the write is refused with NameTaken; checked by the final step itself
  Replace,  // replaced; a file's permission bits kept (not setuid, setgid, sticky)
};

// The file in progress, which owns its stream and its temporary name: one
// dropped before commit() succeeds is abandoned, closed with nothing of it
// left, whichever way the writer leaves (an early return, an exception).
class ReplacementFile {
 public:
  // Starts the file in the target's folder; a failure (with the system's
  // reason) when the folder is missing or not writable.
  [[nodiscard]] static Result<ReplacementFile> begin(const std::string& path,
                                                     ExistingName existing = ExistingName::Keep);
  ~ReplacementFile() { abandon(); }
  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Open for binary writing until commit() or abandon(); null after.
  std::FILE* stream() const { return stream_.get(); }
  // Flushes, syncs and closes the file and gives it its final name; on any
  // failure nothing remains of it.
  [[nodiscard]] Outcome commit();
  // Closes and drops the file.
  void abandon();

 private:
  ReplacementFile(std::string finalPath, ExistingName existing)
      : finalPath_(std::move(finalPath)), existing_(existing) {}
  int giveName(int fd, bool& taken);

  OwnedStream stream_;
  std::string finalPath_;
  std::string temporaryPath_;  // "" while the file has no name
  ExistingName existing_ = ExistingName::Keep;
};

}  // namespace zelvane
