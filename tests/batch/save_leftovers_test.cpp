// Temporary names of saves, where the file system has no unnamed files (here
// an LD_PRELOAD shim refuses O_TMPFILE with EOPNOTSUPP): a run removes what
// killed runs left in its folder and never a live run's file; runs killed at
// random moments leave only complete outputs, and nothing after the next run.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using testing_support::ProgramRun;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

// The prefix the program's temporary save names begin with; every name that starts with it counts
// as a temporary file.
constexpr const char* kSavePattern = ".zelvane-save-";

// folder_ holds the pictures (in/) and the outputs, scratch_ the runs' standard output and error
// files, shared by every run of a test.
class SaveLeftovers : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  ScratchFolder scratch_;

  std::string in(const std::string& name) const { return folder_.file("in/" + name); }
  std::string out(const std::string& name) const { return folder_.file("out/" + name); }
  // out/ is left to the program, so it does not exist until a run makes it.
  void SetUp() override { std::filesystem::create_directories(folder_.file("in")); }

  // The program's arguments for a batch of `files` into `outFolder`, run
  // without unnamed files when `named`.
  static Args command(bool named, const Args& options, const std::string& outFolder, const Args& files) {
    Args all;
    // env puts the shim only into named runs; turning off ASan's link-order check lets a sanitized
    // program start with another library preloaded ahead of its runtime.
    if (named) all = {"LD_PRELOAD=" ZELVANE_NO_TMPFILE, "ASAN_OPTIONS=verify_asan_link_order=0"};
    all.push_back(ZELVANE_BINARY);
    all.insert(all.end(), {"--keep", "red", "--quiet", "--out", outFolder});
    all.insert(all.end(), options.begin(), options.end());
    all.insert(all.end(), files.begin(), files.end());
    return all;
  }
  ProgramRun run(bool named, const Args& options, const std::string& outFolder, const Args& files) const {
    // Started through env so the variables reach the program, with env's path given in full as
    // spawn needs.
    return testing_support::runProgram("/usr/bin/env", command(named, options, outFolder, files), scratch_.path());
  }
  pid_t start(bool named, const Args& options, const std::string& outFolder, const Args& files) const {
    return testing_support::startProgram("/usr/bin/env", command(named, options, outFolder, files), scratch_.path());
  }
};

std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorted, so listings compare equal whatever order the directory gives.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<std::string> temporaryIn(const std::string& folder) {
  std::error_code error;
  // The error_code form yields no entries when the folder does not exist yet, rather than
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().filename().string().starts_with(kSavePattern)) return entry.path().filename().string();
  return std::nullopt;
}

// Started, and stopped (SIGSTOP) once its temporary file is in `folder`: the
// file's name, or nothing when the run ended first.
std::optional<std::string> stopWhenNamed(pid_t pid, const std::string& folder) {
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (const std::optional<std::string> name = temporaryIn(folder)) {
      ::kill(pid, SIGSTOP);
      // The file is looked for again after the stop, since the run may have renamed it in between;
      // if it is gone the run goes on and the search repeats.
      if (std::filesystem::exists(folder + "/" + *name)) return name;
      ::kill(pid, SIGCONT);
    }
    std::this_thread::sleep_for(200us);
  }
  return std::nullopt;
}

TEST_F(SaveLeftovers, ALiveRunsTemporaryFileIsKeptAndADeadRunsIsRemoved) {
  // The large picture's save lasts long enough for the 200 µs search to see its temporary file.
  writeBmpFile(in("big.bmp"), blockPixels(2400, 1800));
  writeBmpFile(in("small.bmp"), blockPixels(32, 32));
  // An unshimmed run gives the reference output the later outputs must equal byte for byte.
  ASSERT_EQ(run(false, {}, folder_.file("whole"), {in("big.bmp")}).exitStatus, 0);
  const std::string outFolder = folder_.file("out");
  std::filesystem::create_directories(outFolder);

  // Alive, though stopped: a second run into the folder leaves its file.
  const pid_t alive = start(true, {}, outFolder, {in("big.bmp")});
  ASSERT_GT(alive, 0);
  const std::optional<std::string> live = stopWhenNamed(alive, outFolder);
  ASSERT_TRUE(live) << "the run wrote no temporary file";
  // The stopped run's temporary file belongs to a live process, so this run must leave it.
  EXPECT_EQ(run(false, {}, outFolder, {in("small.bmp")}).exitStatus, 0);
  EXPECT_TRUE(std::filesystem::exists(outFolder + "/" + *live));
  ::kill(alive, SIGCONT);
  const ProgramRun finished = testing_support::finishProgram(alive, scratch_.path());
  EXPECT_EQ(finished.exitStatus, 0) << finished.err;
  // Once resumed, the stopped run renames its temporary file to big.jpg, so no temporary name is
  // left.
  EXPECT_EQ(namesIn(outFolder), (std::vector<std::string>{"big.jpg", "small.jpg"}));
  EXPECT_EQ(readFile(out("big.jpg")), readFile(folder_.file("whole/big.jpg")));

  // Killed: its file is a leftover, which the next run into the folder removes.
  const pid_t killed = start(true, {"--overwrite"}, outFolder, {in("big.bmp")});
  ASSERT_GT(killed, 0);
  const std::optional<std::string> left = stopWhenNamed(killed, outFolder);
  ASSERT_TRUE(left) << "the run wrote no temporary file";
  ::kill(killed, SIGKILL);
  // Reaped, so the killed process is gone before the next run looks at the folder.
  testing_support::finishProgram(killed, scratch_.path());
  ASSERT_TRUE(std::filesystem::exists(outFolder + "/" + *left));
  // This run removes the leftover; the listing then holds only the two outputs.
  EXPECT_EQ(run(false, {"--overwrite"}, outFolder, {in("small.bmp")}).exitStatus, 0);
  EXPECT_EQ(namesIn(outFolder), (std::vector<std::string>{"big.jpg", "small.jpg"}));
  EXPECT_EQ(readFile(out("big.jpg")), readFile(folder_.file("whole/big.jpg")));
}

TEST_F(SaveLeftovers, RunsKilledAtRandomMomentsLeaveCompleteFilesOrNone) {
  Args files;
  for (int i = 0; i < 4; ++i) {
    files.push_back(in("p" + std::to_string(i) + ".bmp"));
    // Widths 1200, 1216, 1232 and 1248 make each output different, so a file swapped with another
    // would not match its reference.
    writeBmpFile(files.back(), blockPixels(1200 + 16 * i, 900));
  }
  const auto began = std::chrono::steady_clock::now();
  const ProgramRun whole = run(true, {"--jobs", "2"}, folder_.file("whole"), files);
  // The time of a whole run bounds the kill moments, so they fall from its start to its end.
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  // Exactly the four outputs: a temporary file left behind would make five.
  ASSERT_EQ(namesIn(folder_.file("whole")).size(), files.size()) << "a complete run leaves no temporary file";

  const std::string outFolder = folder_.file("out");
  // A fixed seed gives the same 12 kill moments on every run of the test.
  std::mt19937 random(20261213);
  std::uniform_int_distribution<long long> moment(0,
                                                  std::chrono::duration_cast<std::chrono::microseconds>(took).count());
  for (int kill = 0; kill < 12; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    const pid_t pid = start(true, {"--jobs", "2", "--overwrite"}, outFolder, files);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    testing_support::finishProgram(pid, scratch_.path());
    // A kill before the program made the folder leaves nothing to check.
    if (!std::filesystem::exists(outFolder)) continue;
    for (const std::string& name : namesIn(outFolder)) {
      // A killed run may leave temporary files; every other name must be a whole output equal to
      // the reference.
      if (name.starts_with(kSavePattern)) continue;
      SCOPED_TRACE(name);
      EXPECT_EQ(readFile(out(name)), readFile(folder_.file("whole/" + name))) << "a complete file";
    }
  }
  const ProgramRun next = run(true, {"--overwrite"}, outFolder, files);
  EXPECT_EQ(next.exitStatus, 0) << next.err;
  // The same names as the whole run: this last run removed every leftover the killed runs made.
  EXPECT_EQ(namesIn(outFolder), namesIn(folder_.file("whole")));
}

}  // namespace
}  // namespace zelvane
