#pragma once
// The descriptors this process holds open, to show that an operation closes
// what it opened on every path.
#include <filesystem>

namespace zelvane {

inline int openDescriptorCount() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace zelvane
