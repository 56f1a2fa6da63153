// The batch within the memory the process really has, as the program ships
// (the sanitizers' shadow memory would fill any limit at once): eight
// progressive 18-megapixel photos, eight jobs, in a cgroup limited to 300 MB
// and under a 600 MB limit on address space. Each photo needs about 77 MB to
// decode; eight at once do not fit either limit, so the run must size its
// budget from the limits and its threads must not take the room first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/process_memory.h"
#include "program_run.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using testing_support::ProgramRun;
using Args = std::vector<std::string>;

constexpr int kPhotos = 8;
constexpr std::uint64_t kCgroupLimit = 300ull << 20;

std::string textOf(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value after `key` in a "key value" file (memory.events, memory.oom_control).
long valueAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key + " ");
  return at == std::string::npos ? -1 : std::stol(text.substr(at + key.size() + 1));
}

class BatchMemory : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  ScratchFolder scratch_;
  Args photos_;
  std::string program_;

  void SetUp() override {
#ifdef ZELVANE_RELEASE_PROGRAM
    program_ = ZELVANE_RELEASE_PROGRAM;
#endif
    if (program_.empty() || !std::filesystem::exists(program_))
      GTEST_SKIP() << "needs the release build (make test builds it): a sanitized program cannot run under a "
                      "memory limit";
    // One photo as a camera writes it, progressive, copied under eight names.
    const std::string make = std::string("'") + WRITE_PHOTO +
                             "' 5184 3456 7 | /usr/bin/cjpeg -progressive -quality 92 > '" + folder_.file("photo.jpg") +
                             "'";
    const ProgramRun made = testing_support::runProgram("/bin/sh", {"-c", make}, scratch_.path());
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    for (int i = 0; i < kPhotos; ++i) {
      photos_.push_back(folder_.file("IMG_" + std::to_string(1000 + i) + ".jpg"));
      std::filesystem::copy_file(folder_.file("photo.jpg"), photos_.back());
    }
  }

  Args batchArgs(const std::string& out) const {
    Args args = {"--keep", "red", "--jobs", "8", "--out", out};
    args.insert(args.end(), photos_.begin(), photos_.end());
    return args;
  }
  std::size_t written(const std::string& out) const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out)) count += entry.path().extension() == ".jpg";
    return count;
  }
};

TEST_F(BatchMemory, AllAreWrittenUnderALimitOnAddressSpace) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/prlimit")) << "scripts/setup installs util-linux";
  Args args = {"--as=629145600", program_};
  const Args batch = batchArgs(folder_.file("out"));
  args.insert(args.end(), batch.begin(), batch.end());
  const ProgramRun run = testing_support::runProgram("/usr/bin/prlimit", args, scratch_.path());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "8 written, 0 refused, 0 failed\n");
  EXPECT_EQ(written(folder_.file("out")), 8u);
}

// A cgroup of its own below this process's, limited to 300 MB: v2 or v1,
// whichever hierarchy holds the memory controller here.
TEST_F(BatchMemory, AllAreWrittenInACgroupWithAMemoryLimit) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a cgroup needs root";
  const CgroupFolders own = memoryCgroupFolders(textOf("/proc/self/cgroup"), textOf("/proc/self/mountinfo"));
  if (own.folders.empty()) GTEST_SKIP() << "no memory cgroup hierarchy is mounted here";
  const std::string cgroup = own.folders.front() + "/zelvane-test-" + std::to_string(::getpid());
  if (::mkdir(cgroup.c_str(), 0755) != 0)
    GTEST_SKIP() << "cannot make a cgroup under " << own.folders.front() << ": " << std::strerror(errno);
  struct Removed {
    std::string path;
    ~Removed() { ::rmdir(path.c_str()); }
  } removed{cgroup};
  const std::string limitFile = cgroup + (own.version2 ? "/memory.max" : "/memory.limit_in_bytes");
  std::ofstream(limitFile) << kCgroupLimit << "\n";
  if (std::stoull("0" + textOf(limitFile)) != kCgroupLimit)
    GTEST_SKIP() << "the cgroup " << cgroup << " takes no memory limit (v2: the parent's cgroup.subtree_control "
                 << "lacks memory)";

  std::string command = "echo $$ > '" + cgroup + "/cgroup.procs' && exec";
  for (const std::string& arg : Args{program_}) command += " '" + arg + "'";
  for (const std::string& arg : batchArgs(folder_.file("out"))) command += " '" + arg + "'";
  const ProgramRun run = testing_support::runProgram("/bin/sh", {"-c", command}, scratch_.path());
  EXPECT_EQ(run.signal, 0) << "killed (the cgroup's OOM killer?)";
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "8 written, 0 refused, 0 failed\n");
  EXPECT_EQ(written(folder_.file("out")), 8u);
  const long oomKills = own.version2 ? valueAfter(textOf(cgroup + "/memory.events"), "oom_kill")
                                     : valueAfter(textOf(cgroup + "/memory.oom_control"), "oom_kill");
  EXPECT_EQ(oomKills, 0);
  const std::string peakFile = cgroup + (own.version2 ? "/memory.peak" : "/memory.max_usage_in_bytes");
  const std::uint64_t peak = std::stoull("0" + textOf(peakFile));
  EXPECT_LE(peak, kCgroupLimit);
  RecordProperty("cgroup_peak_bytes", std::to_string(peak));
  std::printf("the cgroup's peak: %llu MB of %llu MB\n", static_cast<unsigned long long>(peak >> 20),
              static_cast<unsigned long long>(kCgroupLimit >> 20));
}

}  // namespace
}  // namespace zelvane
