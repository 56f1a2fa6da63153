#pragma once
// The system's words for an errno value ("No such file or directory"), the
// same text std::strerror gives, but safe on any thread: std::strerror may
// hand back a buffer that another thread's call overwrites.
#include <string>
#include <system_error>

namespace zelvane {

inline std::string errnoText(int error) { return std::generic_category().message(error); }

}  // namespace zelvane
