#pragma once
// The open and save file dialogs as the commands ask for them.
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace zelvane {

// Shows the open or save dialog. The previous path, when set, gives the
// starting folder and the proposed name; the first filter is selected.
// Returns the chosen path, or none on cancel.
std::optional<std::string> chooseFile(Dialogs& dialogs, FileDialogMode mode, const std::string& title,
                                      const std::optional<std::string>& previousPath, std::vector<FileFilter> filters);

}  // namespace zelvane
