// The memory a process may really take: its cgroup found from
// /proc/self/cgroup and mountinfo (v1 and v2, inside a cgroup namespace or
// not), the room each level above it leaves, the budget as the least of all
// limits; and the "too large" message with both of its figures.
#include "core/process_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/decode_budget.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

constexpr std::uint64_t kMegabyte = std::uint64_t{1} << 20;

// A line of /proc/self/mountinfo for a cgroup hierarchy.
std::string mountLine(const std::string& root, const std::string& point, const std::string& type,
                      const std::string& superOptions) {
  return "41 32 0:38 " + root + " " + point + " rw,relatime shared:9 - " + type + " " + type + " " + superOptions +
         "\n";
}

void writeFigures(const std::string& folder, const std::string& limitFile, const std::string& limit,
                  const std::string& useFile, std::uint64_t use, const std::string& stat = "") {
  std::filesystem::create_directories(folder);
  if (!limit.empty()) writeText(folder + "/" + limitFile, limit + "\n");
  writeText(folder + "/" + useFile, std::to_string(use) + "\n");
  writeText(folder + "/memory.stat", stat);
}

TEST(ProcessMemory, FindsTheCgroupV1OfTheMemoryControllerAndTheLevelsAboveIt) {
  ScratchFolder scratch;
  const std::string mount = scratch.file("cgroup memory");  // a blank, as mountinfo escapes it
  const std::string cgroup = "4:memory:/process_api/abc\n3:cpuset:/\n0::/\n";
  const std::string mountinfo = mountLine("/", scratch.file("cpu"), "cgroup", "rw,cpu") +
                                mountLine("/", scratch.file("cgroup\\040memory"), "cgroup", "rw,memory");
  const CgroupFolders found = memoryCgroupFolders(cgroup, mountinfo);
  EXPECT_FALSE(found.version2);
  EXPECT_EQ(found.folders, (std::vector<std::string>{mount + "/process_api/abc", mount + "/process_api", mount}));

  // The tightest level counts; "no limit" in v1 is a huge number. The
  // inactive file cache is reclaimed before anything is refused: not use.
  const std::string unlimited = "9223372036854771712";
  writeFigures(mount, "memory.limit_in_bytes", unlimited, "memory.usage_in_bytes", 900 * kMegabyte);
  writeFigures(mount + "/process_api", "memory.limit_in_bytes", std::to_string(1000 * kMegabyte),
               "memory.usage_in_bytes", 700 * kMegabyte,
               "cache 5\ntotal_inactive_file " + std::to_string(100 * kMegabyte) + "\n");
  writeFigures(mount + "/process_api/abc", "memory.limit_in_bytes", std::to_string(300 * kMegabyte),
               "memory.usage_in_bytes", 20 * kMegabyte);
  EXPECT_EQ(cgroupRoom(found), 280 * kMegabyte);
  writeFigures(mount + "/process_api", "memory.limit_in_bytes", std::to_string(1000 * kMegabyte),
               "memory.usage_in_bytes", 900 * kMegabyte,
               "total_inactive_file " + std::to_string(100 * kMegabyte) + "\n");
  EXPECT_EQ(cgroupRoom(found), 200 * kMegabyte);
  // Over its limit (a limit lowered below use): no room, not a wrapped count.
  writeFigures(mount + "/process_api/abc", "memory.limit_in_bytes", std::to_string(10 * kMegabyte),
               "memory.usage_in_bytes", 20 * kMegabyte);
  EXPECT_EQ(cgroupRoom(found), 0u);
}

TEST(ProcessMemory, FindsTheCgroupV2AndReadsMaxAsNoLimit) {
  ScratchFolder scratch;
  const std::string mount = scratch.file("unified");
  const std::string mountinfo =
      mountLine("/", scratch.file("memory"), "cgroup", "rw,memory") + mountLine("/", mount, "cgroup2", "rw,nsdelegate");
  writeFigures(mount + "/system.slice/job.service", "memory.max", std::to_string(300 * kMegabyte), "memory.current",
               44 * kMegabyte, "anon 1\ninactive_file " + std::to_string(4 * kMegabyte) + "\n");
  writeFigures(mount + "/system.slice", "memory.max", "max", "memory.current", 2000 * kMegabyte);
  const CgroupFolders found = memoryCgroupFolders("0::/system.slice/job.service\n", mountinfo);
  EXPECT_TRUE(found.version2);
  ASSERT_EQ(found.folders.size(), 3u);
  EXPECT_EQ(found.folders.front(), mount + "/system.slice/job.service");
  EXPECT_EQ(cgroupRoom(found), 260 * kMegabyte);

  // In a cgroup namespace (a container) the process sees itself at the
  // top, "0::/", and the mount shows its own cgroup there.
  const CgroupFolders inContainer =
      memoryCgroupFolders("0::/\n", mountLine("/", mount + "/system.slice/job.service", "cgroup2", "rw"));
  EXPECT_EQ(inContainer.folders, std::vector<std::string>{mount + "/system.slice/job.service"});
  EXPECT_EQ(cgroupRoom(inContainer), 260 * kMegabyte);

  // No limit anywhere, or no cgroup mounted: nothing limits.
  EXPECT_EQ(cgroupRoom(memoryCgroupFolders("0::/system.slice\n", mountinfo)), kUncountable);
  EXPECT_TRUE(memoryCgroupFolders("0::/x\n", "").folders.empty());
  EXPECT_EQ(cgroupRoom(memoryCgroupFolders("0::/x\n", "")), kUncountable);
}

TEST(ProcessMemory, TheBudgetIsThreeQuartersOfTheLeastRoom) {
  const struct {
    ProcessMemory memory;
    std::uint64_t budget;
  } cases[] = {
      {{8000 * kMegabyte, kUncountable, kUncountable, kUncountable}, 6000 * kMegabyte},
      {{8000 * kMegabyte, 280 * kMegabyte, kUncountable, kUncountable}, 210 * kMegabyte},
      {{8000 * kMegabyte, kUncountable, 520 * kMegabyte, kUncountable}, 390 * kMegabyte},
      {{8000 * kMegabyte, kUncountable, 900 * kMegabyte, 400 * kMegabyte}, 300 * kMegabyte},
      {{kUncountable, kUncountable, kUncountable, kUncountable}, kUncountable / 4 * 3},
  };
  for (const auto& c : cases) EXPECT_EQ(memoryBudget(c.memory), c.budget);
}

// This process's own figures: the limit on its address space is seen, less
// what it has mapped.
TEST(ProcessMemory, ReadsTheMachinesAvailableMemory) {
  const ProcessMemory memory = readProcessMemory();
  EXPECT_GT(memory.available, 0u);
  EXPECT_LT(memory.available, kUncountable) << "MemAvailable was not read";
}

TEST(DecodeBudget, TooLargeSaysWhatTheFileNeedsAndWhatMayBeUsed) {
  const struct {
    MemoryLimit limit;
    std::uint64_t needed, mayUse;
    const char* message;
  } cases[] = {
      {MemoryLimit::MemoryOption, 77 * kMegabyte - 1000, 64 * kMegabyte,
       "it is too large: it needs 77 MB, the run may use 64 MB (--memory)"},
      {MemoryLimit::MemoryOption, 64 * kMegabyte + 1, 64 * kMegabyte + 1,
       "it is too large: it needs 65 MB, the run may use 64 MB (--memory)"},
      {MemoryLimit::RunDefault, 400 * kMegabyte, 210 * kMegabyte,
       "it is too large: it needs 400 MB, the run may use 210 MB (three quarters of the memory free; --memory sets "
       "it)"},
      {MemoryLimit::Available, 900 * kMegabyte, 600 * kMegabyte,
       "it is too large: it needs 900 MB, 600 MB of memory may be used"},
  };
  for (const auto& c : cases) {
    DecodeBudget budget;
    budget.limit = c.limit;
    const Failure failure = budget.tooLarge(c.needed, c.mayUse);
    EXPECT_EQ(failure.kind, FailureKind::TooLarge);
    EXPECT_EQ(failure.reason, c.message);
  }
  // The header's check gives the same figures.
  DecodeBudget budget;
  budget.maxBytes = 64 * kMegabyte;
  budget.limit = MemoryLimit::MemoryOption;
  const std::optional<Failure> refused = budget.refusal(1000, 77 * kMegabyte, 4 * kMegabyte);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->reason, "it is too large: it needs 77 MB, the run may use 64 MB (--memory)");
}

}  // namespace
}  // namespace zelvane
