// A save killed at any point (SIGKILL, in a child process) leaves the folder
// as it was, or with the complete file: never part of one, never a temporary
// file beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "save/jpeg_encoder.h"
#include "support/bmp_writer.h"
#include "support/child_process.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

// Noise, so that the file is large (about 1 MB) and written in many parts.
Picture noisePicture() {
  Picture picture = Picture::make(1000, 800, PixelFormat::Rgb).value();
  std::uint32_t seed = 7;
  for (int y = 0; y < picture.height(); ++y)
    for (std::size_t x = 0; x < picture.stride(); ++x)
      picture.writableRow(y)[x] = static_cast<std::uint8_t>((seed = seed * 69069u + 1u) >> 24);
  return picture;
}

// The bytes the process has handed to write() so far.
long long writtenBytes(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return -1;
}

class KilledSave : public ::testing::Test {
 protected:
  const Picture picture_ = noisePicture();
  ScratchFolder folder_;
  std::string target_ = folder_.file("photo.jpg");
  Bytes complete_;  // the file an uninterrupted save writes
  Bytes old_ = {'o', 'l', 'd'};

  void SetUp() override {
    ScratchFolder elsewhere;
    ASSERT_TRUE(writeJpegFile(elsewhere.file("photo.jpg"), picture_, 80).ok());
    complete_ = readFile(elsewhere.file("photo.jpg"));
    ASSERT_GT(complete_.size(), 500'000u);
  }

  // Saves in a child that `killer` may kill while it runs (it is called with
  // the child's pid every few milliseconds); true when the child was killed.
  bool saveInChild(ExistingName existing, const std::function<void(pid_t)>& killer) {
    const ChildEnd end = runInChild(
        [&] {
          const Outcome saved = writeJpegFile(target_, picture_, 80, {}, existing);
          return saved ? std::string("saved") : saved.failure().reason;
        },
        0, killer);
    if (end.exited) {
      EXPECT_EQ(end.message, "saved");
    }
    return !end.exited;
  }

  // The folder holds the complete file, or (for a new name) nothing, or
  // (over an old file) the old file: nothing else.
  void expectCompleteOrAsItWas(bool hadOldFile) {
    const std::vector<std::string> names = folder_.names();
    if (!hadOldFile && names.empty()) return;
    ASSERT_EQ(names, std::vector<std::string>{"photo.jpg"});
    const Bytes there = readFile(target_);
    EXPECT_TRUE(there == complete_ || (hadOldFile && there == old_))
        << "a file of " << there.size() << " bytes, not the complete " << complete_.size();
  }

  void startFolder(bool withOldFile) {
    std::filesystem::remove(target_);
    if (withOldFile) writeFile(target_, old_);
  }
};

// Killed once the save has written a given share of the file: from its first
// bytes to all of them, into a new name and over an old file.
TEST_F(KilledSave, AfterAnyNumberOfWrittenBytesLeavesTheCompleteFileOrNothing) {
  const struct {
    ExistingName existing;
    bool oldFile;
  } modes[] = {{ExistingName::Keep, false}, {ExistingName::Replace, true}};
  for (const auto& mode : modes) {
    for (const double share : {0.0, 0.1, 0.5, 0.8, 1.0}) {
      SCOPED_TRACE(std::string(mode.oldFile ? "over an old file, " : "new name, ") + std::to_string(share));
      startFolder(mode.oldFile);
      const long long threshold = static_cast<long long>(share * static_cast<double>(complete_.size()));
      const bool killed = saveInChild(mode.existing, [threshold](pid_t pid) {
        if (writtenBytes(pid) >= std::max(threshold, 1LL)) ::kill(pid, SIGKILL);
      });
      EXPECT_TRUE(killed || share == 1.0) << "the save ended before the kill";
      expectCompleteOrAsItWas(mode.oldFile);
    }
  }
}

// Killed at random moments across the whole save, the sync and the naming
// of the file included.
TEST_F(KilledSave, AtRandomMomentsLeavesTheCompleteFileOrNothing) {
  using Clock = std::chrono::steady_clock;
  startFolder(false);
  const Clock::time_point start = Clock::now();
  ASSERT_FALSE(saveInChild(ExistingName::Keep, {}));
  const auto whole = Clock::now() - start;  // only spreads the kills; nothing is timed
  std::mt19937 random(14);
  int killed = 0;
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    startFolder(false);
    const auto delay = whole * std::uniform_real_distribution<double>(0.0, 1.2)(random);
    const Clock::time_point begun = Clock::now();
    killed += saveInChild(ExistingName::Keep, [&](pid_t pid) {
      if (Clock::now() - begun >= delay) ::kill(pid, SIGKILL);
    });
    expectCompleteOrAsItWas(false);
  }
  EXPECT_GT(killed, 0) << "no run was killed";
}

}  // namespace
}  // namespace zelvane
