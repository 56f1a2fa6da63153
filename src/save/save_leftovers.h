#pragma once
// The temporary names of files being saved, and their removal once the
// process that made them is gone. A save is written unnamed where the file
// system allows; where it does not, and for the moment between naming and
// renaming in --overwrite mode, it has a name of one pattern:
//   .zelvane-save-<process id>-<process start time>-<anything>
// and the file is locked (flock) while its process writes it. A name whose
// process is alive (same id, same start time) or whose file is locked is
// never touched; any other is what a killed save left behind.
#include <string>

namespace zelvane {

// ".zelvane-save-<pid>-<start>-" of this process.
std::string ownSavePrefix();

// Removes, from `folder`, the files of that pattern whose process is gone
// and which no one holds locked; how many it removed. Never fails: a file it
// cannot judge is left.
int removeSaveLeftovers(const std::string& folder);

}  // namespace zelvane
