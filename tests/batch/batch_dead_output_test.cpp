// An output folder that can take no more files, through the real program: a
// disk that fills up, a folder removed or moved away while the run goes, a
// file system turned read-only. The run stops at the first save refused,
// says in one line why and what is left, exits 1, keeps every finished file
// whole and leaves no temporary file. The small file systems are tmpfs
// mounts of the test's own, in a private mount namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "core/file_owners.h"
#include "program_run.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using testing_support::endsBefore;
using testing_support::ProgramRun;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

// A tmpfs of its own mounted on `folder` in the private mount namespace of a
// child process, which no other process sees: the test and the program reach
// it through /proc/<child>/root. It goes with the child, which ends when this
// object does or when the test's process ends (its pipe closes).
class PrivateDisk {
 public:
  PrivateDisk(const std::string& folder, const std::string& options) : folder_(folder) {
    int commands[2], answers[2];
    if (::pipe2(commands, O_CLOEXEC) != 0) return;
    if (::pipe2(answers, O_CLOEXEC) != 0) {
      ::close(commands[0]);
      ::close(commands[1]);
      return;
    }
    child_ = ::fork();
    if (child_ == 0) {
      // The ends of the test alone: the child's reading ends when the test's end closes.
      ::close(commands[1]);
      ::close(answers[0]);
      serve(commands[0], answers[1], options);
    }
    ::close(commands[0]);
    ::close(answers[1]);
    commands_ = commands[1];
    answers_ = answers[0];
    mounted_ = child_ > 0 && answer();
  }
  ~PrivateDisk() {
    if (commands_ >= 0) ::close(commands_);
    if (answers_ >= 0) ::close(answers_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  PrivateDisk(const PrivateDisk&) = delete;
  PrivateDisk& operator=(const PrivateDisk&) = delete;

  bool mounted() const { return mounted_; }
  // The mounted folder as other processes reach it.
  std::string path() const { return "/proc/" + std::to_string(child_) + "/root" + folder_; }
  // Remounted read-only; a file still open for writing on it refuses that
  // for the moment (EBUSY), so it is tried again for a while.
  bool makeReadOnly() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    do {
      if (::write(commands_, "r", 1) == 1 && answer()) return true;
      std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

 private:
  // The child: only system calls, as after a fork of a process with threads.
  [[noreturn]] void serve(int commands, int answers, const std::string& options) {
    // Root needs only a mount namespace; another user a user namespace too.
    const int flags = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    const bool ok = ::unshare(flags) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (::write(answers, ok ? "y" : "n", 1) != 1 || !ok) ::_exit(0);
    for (char command = 0; ::read(commands, &command, 1) == 1;) {
      const bool done = ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
      if (::write(answers, done ? "y" : "n", 1) != 1) break;
    }
    ::_exit(0);
  }
  bool answer() const {
    char said = 0;
    return ::read(answers_, &said, 1) == 1 && said == 'y';
  }

  std::string folder_;
  pid_t child_ = -1;
  int commands_ = -1, answers_ = -1;
  bool mounted_ = false;
};

// Pixels JPEG cannot make much smaller, so that a few outputs fill a disk.
Pixels noisePixels(int width, int height, std::uint32_t seed) {
  Pixels noise{width, height, {}};
  for (int i = 0; i < width * height; ++i) noise.colors.push_back((seed = seed * 1664525u + 1013904223u) >> 8);
  return noise;
}

// The names in a folder, sorted; with the hidden ones a save's temporary
// name would have.
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class BatchDeadOutput : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  ScratchFolder scratch_;  // the program's own outputs

  void SetUp() override {
    std::filesystem::create_directories(folder_.file("in"));
    std::filesystem::create_directories(folder_.file("disk"));
  }
  std::string in(const std::string& name) const { return folder_.file("in/" + name); }

  // Waits for a started program for a long while (a stop is meant to end it
  // at once; a loaded machine with the sanitizers may take longer), and
  // kills it when it has not ended by then.
  ProgramRun finish(pid_t pid, bool& ended) const {
    ended = endsBefore(pid, 60s);
    if (!ended) ::kill(pid, SIGKILL);
    return testing_support::finishProgram(pid, scratch_.path());
  }
  // The outputs of a run that nothing stopped, to compare with.
  void writeReference(const Args& inputs) const {
    Args args = {"--keep", "red", "--quiet", "--out", folder_.file("reference")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ProgramRun run = testing_support::runProgram(ZELVANE_BINARY, args, scratch_.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
  }
  // Every name in `folder` is an output of the reference, byte for byte.
  void expectWhole(const std::string& folder, const std::vector<std::string>& names) const {
    for (const std::string& name : names)
      EXPECT_EQ(readFile(folder + "/" + name), readFile(folder_.file("reference/" + name))) << name;
  }
};

// Two dozen photos onto a disk with room for about half of them, written
// unnamed until whole or (on a file system without unnamed files) under a
// temporary name: the first save the disk refuses ends the run. Each later
// file would be decoded and refused in turn, a line each; here one line
// counts them all, and the outputs there are the finished ones, whole.
TEST_F(BatchDeadOutput, AFullDiskStopsTheRunAtOnceAndKeepsTheFinishedFilesWhole) {
  Args inputs;
  for (int i = 0; i < 24; ++i) {
    const std::string name = "photo" + std::to_string(10 + i);
    writeBmpFile(in(name + ".bmp"), noisePixels(160, 120, static_cast<std::uint32_t>(i + 1)));
    inputs.push_back(in(name + ".bmp"));
  }
  ASSERT_NO_FATAL_FAILURE(writeReference(inputs));
  std::uintmax_t outputBytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_.file("reference")))
    outputBytes += entry.file_size();
  const std::string size = "size=" + std::to_string((outputBytes / 2 + 4095) / 4096 * 4096);
  struct Case {
    const char* name;
    Args environment;
  };
  const Case cases[] = {
      {"unnamed files", {}},
      {"named temporary files", {"LD_PRELOAD=" ZELVANE_NO_TMPFILE, "ASAN_OPTIONS=verify_asan_link_order=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateDisk disk(folder_.file("disk"), size);
    if (!disk.mounted()) GTEST_SKIP() << "this system lets no test mount a small file system";
    Args args = {"--keep", "red", "--jobs", "2", "--out", disk.path()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    bool ended = false;
    const ProgramRun run =
        finish(testing_support::startProgram(ZELVANE_BINARY, args, scratch_.path(), c.environment), ended);
    ASSERT_TRUE(ended) << "the run did not end";
    EXPECT_EQ(run.exitStatus, 1) << "signal " << run.signal;

    const std::vector<std::string> written = namesIn(disk.path());
    const int notDone = static_cast<int>(inputs.size() - written.size());
    EXPECT_GT(written.size(), 0u) << "nothing fitted: the test shows nothing";
    ASSERT_GT(notDone, 0) << "everything fitted: the test shows nothing";
    EXPECT_EQ(run.err, "zelvane: cannot write into " + disk.path() + ": no space left on device; stopped with " +
                           std::to_string(notDone) +
                           " files not done (re-run with --skip-existing when there is room)\n");
    EXPECT_EQ(run.out, std::to_string(written.size()) + " written, 0 refused, 0 failed, " + std::to_string(notDone) +
                           " not done (stopped)\n");
    // Only outputs, each whole: no temporary name, no part of a file.
    for (const std::string& name : written) EXPECT_TRUE(name.starts_with("photo") && name.ends_with(".jpg")) << name;
    expectWhole(disk.path(), written);
  }
}

// The run reads its names from a FIFO the test feeds and keeps open: two
// files are written, the output folder goes (or turns read-only), one more
// name comes. The run ends without waiting for the list's end, with one line
// for the file not done and the names never read, and the two finished
// outputs stay whole where they went.
TEST_F(BatchDeadOutput, AnOutputFolderGoneOrReadOnlyEndsARunThatWaitsForItsList) {
  for (const char* name : {"a", "b", "c"})
    writeBmpFile(in(std::string(name) + ".bmp"), noisePixels(64, 48, static_cast<std::uint32_t>(name[0])));
  ASSERT_NO_FATAL_FAILURE(writeReference({in("a.bmp"), in("b.bmp")}));
  const std::string fifo = folder_.file("names.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    bool ownDisk;  // the output folder is the root of a tmpfs of its own
    std::function<bool(const std::string& out, PrivateDisk& disk)> takeAway;
    std::string reason;
    std::string rerunWhen;
    std::string keptIn;  // where the finished outputs are afterwards, under the folder; "" for none
  };
  const Case cases[] = {
      {"the output folder removed", false,
       [](const std::string& out, PrivateDisk&) { return std::filesystem::remove_all(out) > 0; },
       "it is no longer there", "once it is back", ""},
      {"the output folder moved away", false,
       [&](const std::string& out, PrivateDisk&) {
         std::filesystem::rename(out, folder_.file("moved"));
         return true;
       },
       "it is no longer there", "once it is back", "moved"},
      {"its file system remounted read-only", true,
       [](const std::string&, PrivateDisk& disk) { return disk.makeReadOnly(); }, "read-only file system",
       "once it can be written", "disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_.file("out"));
    std::filesystem::remove_all(folder_.file("moved"));
    PrivateDisk disk(folder_.file("disk"), "size=8m");
    if (c.ownDisk && !disk.mounted()) GTEST_SKIP() << "this system lets no test mount a small file system";
    const std::string out = c.ownDisk ? disk.path() : folder_.file("out");
    // Read and write: opening never waits for the program, and the list has
    // a writer until the end of the case.
    FileDescriptor names(::open(fifo.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(names.valid());
    const auto feed = [&](const std::string& name) {
      const std::string line = in(name) + "\n";
      return ::write(names.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size());
    };
    const pid_t pid = testing_support::startProgram(
        ZELVANE_BINARY, {"--keep", "red", "--jobs", "2", "--files-from", fifo, "--out", out}, scratch_.path());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(feed("a.bmp") && feed("b.bmp"));
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    const auto bothWritten = [&] {
      return std::filesystem::exists(out + "/a.jpg") && std::filesystem::exists(out + "/b.jpg");
    };
    while (!bothWritten() && !endsBefore(pid, 0s) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    const bool written = bothWritten();
    const bool killed = written && c.takeAway(out, disk);
    const bool fed = killed && feed("c.bmp");
    bool ended = false;
    const ProgramRun run = finish(pid, ended);
    ASSERT_TRUE(written) << "the first two files were not written\n" << run.err;
    ASSERT_TRUE(killed) << "the output folder could not be taken away";
    ASSERT_TRUE(fed);
    ASSERT_TRUE(ended) << "the run waited for the rest of its list";
    EXPECT_EQ(run.exitStatus, 1) << "signal " << run.signal;
    EXPECT_EQ(run.err, "zelvane: cannot write into " + out + ": " + c.reason +
                           "; stopped with 1 file not done and the rest of the list (re-run with --skip-existing " +
                           c.rerunWhen + ")\n");
    EXPECT_EQ(run.out, "2 written, 0 refused, 0 failed, 1 not done (stopped)\n");
    if (!c.keptIn.empty()) {
      const std::string kept = c.ownDisk ? disk.path() : folder_.file(c.keptIn);
      EXPECT_EQ(namesIn(kept), (std::vector<std::string>{"a.jpg", "b.jpg"}));
      expectWhole(kept, {"a.jpg", "b.jpg"});
    }
    // Gone stays gone: the run made no new output folder.
    if (!c.ownDisk) {
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

}  // namespace
}  // namespace zelvane
