/*
 * Uses lstat, so a dangling link exists; an empty path never does.
 */
#include "platform/file_system.h"

#include <sys/stat.h>

namespace zelvane {

bool PosixFileSystem::exists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

}  // namespace zelvane
