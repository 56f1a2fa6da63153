// The batch's reporting thread writes to standard error without holding what
// the jobs need to hand their files over: a standard error that blocks (a
// full pipe nobody reads yet, a terminal on hold) must not stop the jobs.
#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_writer.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

// An output whose first write waits until the test opens it.
class GatedOutput : public std::streambuf {
 public:
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  bool someoneWaited() {
    const std::lock_guard lock(mutex_);
    return waited_;
  }
  std::string text() {
    const std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    xsputn(&one, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::unique_lock lock(mutex_);
    waited_ = waited_ || !open_;
    changed_.wait(lock, [this] { return open_; });
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  bool waited_ = false;
  std::string text_;
};

TEST(BatchRun, JobsGoOnWhileStandardErrorBlocks) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.file("in"));
  // The first file is no picture: its message is the first thing written.
  BatchOptions options;
  options.filter.keep.fill(true);
  options.jobs = 2;
  options.outFolder = folder.file("out");
  options.files.push_back(folder.file("in/0.bmp"));
  writeText(options.files.back(), "no picture");
  const std::vector<std::uint8_t> rgb(8 * 8 * 3, 90);
  std::vector<std::string> outputs;
  for (int i = 1; i < 8; ++i) {
    options.files.push_back(folder.file("in/" + std::to_string(i) + ".bmp"));
    writeFile(options.files.back(), bmpFileOf(rgb.data(), 8, 8));
    outputs.push_back(folder.file("out/" + std::to_string(i) + ".jpg"));
  }
  std::filesystem::create_directory(options.outFolder);

  GatedOutput gate;
  std::ostream err(&gate);
  std::ostringstream out;
  FileList names(options.files, -1, '\n');
  InputWalk files(names, false, false, std::nullopt);
  MemoryPool memory(std::uint64_t{1} << 30);
  const Readers readers;
  SpareCores cores;
  BatchTally tally;
  std::thread run([&] { tally = runBatchFiles(options, files, {}, {out, err}, readers, memory, cores, {}); });
  // Every other file is written while the first one's message waits.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto allWritten = [&] {
    for (const std::string& output : outputs)
      if (!std::filesystem::exists(output)) return false;
    return true;
  };
  while (!allWritten() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool writtenWhileBlocked = allWritten();
  const bool blocked = gate.someoneWaited();
  gate.open();
  run.join();

  EXPECT_TRUE(blocked) << "the message was written before the gate opened: the test shows nothing";
  EXPECT_TRUE(writtenWhileBlocked) << "the jobs waited for standard error";
  EXPECT_EQ(tally.written, 7);
  EXPECT_EQ(tally.failed, 1);
  EXPECT_EQ(gate.text(), "zelvane: cannot open " + options.files[0] + ": it is not a picture Zelvane reads (" +
                             Readers::names() + ")\n");
}

}  // namespace
}  // namespace zelvane
