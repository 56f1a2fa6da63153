#pragma once
// The system's words for an errno value ("No such file or directory"), the
// same text std::strerror gives, in one place for every thread. The standard
// lets std::strerror hand back a buffer another thread's call overwrites;
// std::generic_category() must be safe on any thread. (GCC 12's library
// answers through strerror itself, which glibc makes safe from 2.32 on.)
#include <string>
#include <system_error>

namespace zelvane {

inline std::string errnoText(int error) { return std::generic_category().message(error); }

}  // namespace zelvane
