#pragma once
// Rules for the names Save writes under.
#include <string>

#include "platform/file_system.h"

namespace zelvane {

// True when nothing (file, folder, link) exists under the name; trailing
// slashes are ignored.
bool isNameFree(FileSystem& files, const std::string& name);

// The extension of the path's last part without its dot, or "" ("my photo.jpg"
// gives "jpg"; "photo.", ".jpg", "pics.old/photo" and "photo.j pg" give "").
std::string extensionOf(const std::string& path);

// Lower-cases the text (ASCII letters; other characters stay as they are).
std::string toLowerText(const std::string& text);

// The last part of a path: "holiday.png" for "/home/me/holiday.png".
std::string baseNameOf(const std::string& path);

}  // namespace zelvane
