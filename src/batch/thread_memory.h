#pragma once
// A batch's threads take no address space its memory budget cannot see:
// glibc gives each thread that contends for malloc an arena of its own, 64
// MB of address space reserved apiece (eight jobs: 512 MB before a single
// picture), and each thread a stack of the size of `ulimit -s` (8 MB). Under
// a limit on address space (ulimit -v) those alone leave no room for the
// pictures.

namespace zelvane {

// The stack a batch thread gets: its decoders and encoders keep their
// buffers on the heap, and need far less.
inline constexpr unsigned long kBatchThreadStackBytes = 2ul << 20;

// Bounds malloc's arenas to two, maps large blocks on their own, and sizes the stacks of the threads started
// from now on to kBatchThreadStackBytes (a sanitized build keeps the larger
// stacks its instrumentation needs). Call before the batch's threads start.
void boundThreadMemory();

}  // namespace zelvane
