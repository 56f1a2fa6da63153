/*
 * Reads /proc/self/exe's link; failure, or a path filling the 4096-byte buffer and so possibly
 * cut, gives an empty string.
 */
#include "platform/program_file.h"

#include <unistd.h>

namespace zelvane {

std::string programFile() {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(length));
  return path;
}

}  // namespace zelvane
