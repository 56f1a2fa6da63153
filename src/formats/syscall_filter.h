#pragma once
// The system calls a decoder child may make once its libraries are loaded.
#include "core/result.h"

namespace zelvane {

// Shuts every thread of the calling process in, for good: it may still read
// and write the descriptors it holds, map memory, run and end threads of its
// own and tell the time; opening a file, making a memfd, a socket or a
// process, or raising a limit fails with EPERM, and running another program
// or reaching into another process ends it with SIGSYS. Fails (and changes
// nothing) when the system has no seccomp. Under valgrind, which has none,
// it shuts nothing in (where the build found valgrind's header).
[[nodiscard]] Outcome shutInDecoder();

}  // namespace zelvane
