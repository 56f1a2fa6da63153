#pragma once
// How much memory this process may really take: not only what the machine
// has available, but what its cgroup (a container, a systemd slice) and its
// resource limits (ulimit -v, -d) leave it. A batch sizes its budget from it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/working_memory.h"

namespace zelvane {

struct ProcessMemory {
  std::uint64_t available = kUncountable;    // the machine's MemAvailable
  std::uint64_t cgroupRoom = kUncountable;   // the least, over its cgroup and those above, of limit less use
  std::uint64_t addressRoom = kUncountable;  // RLIMIT_AS less the address space mapped (VmSize)
  std::uint64_t dataRoom = kUncountable;     // RLIMIT_DATA less the data mapped (VmData)
};

// Three quarters of the least of them: the rest is left to the program, the
// encoders and the threads' stacks, which the budget does not count.
std::uint64_t memoryBudget(const ProcessMemory& memory);

// The memory cgroup folders that limit a process, its own first, then each
// above it up to the hierarchy's mount: from /proc/self/cgroup and
// /proc/self/mountinfo as text. The cgroup v2 hierarchy when it has the
// memory controller's files, else v1's memory hierarchy.
struct CgroupFolders {
  bool version2 = false;
  std::vector<std::string> folders;
};
CgroupFolders memoryCgroupFolders(const std::string& procCgroup, const std::string& mountinfo);

// The least room in the folders: limit (v2 memory.max, v1
// memory.limit_in_bytes) less use (memory.current, memory.usage_in_bytes),
// less the file cache the kernel reclaims first (inactive_file of
// memory.stat); kUncountable without a limit.
std::uint64_t cgroupRoom(const CgroupFolders& cgroup);

// This process's figures, read now.
ProcessMemory readProcessMemory();

}  // namespace zelvane
