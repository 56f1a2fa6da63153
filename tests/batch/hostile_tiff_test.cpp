// JPEG-compressed TIFF files that cost libtiff's JPEG codecs seconds and
// hundreds of megabytes from a few kilobytes, through the real program: each is
// refused with its reason within 3 s of processor time and 600 MB, in the
// batch and in the window's open path (the picture opened as the window
// opens it, decoded in the program's own decoder child).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/picture_opening.h"
#include "formats/decoder_children.h"
#include "formats/readers.h"
#include "program_run.h"
#include "support/child_process.h"
#include "support/hostile_tiff.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

constexpr double kMostCpuSeconds = 3;
constexpr long kMostKilobytes = 600 * 1024;

double cpuSecondsOf(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct HostileTiff {
  const char* name;
  Bytes file;
  const char* said;
};

std::vector<HostileTiff> hostileTiffs() {
  return {
      {"JPEG, arithmetic, 5792 x 5792, 96 refinement scans", tiffOfArithmeticRefinements(5792, 96),
       "its scans are far more work to decode than a file of its size can need"},
      {"old-style JPEG, 5792 x 5792", oldStyleJpegTiff(5792),
       "it is a kind of TIFF file Zelvane does not read (old-style JPEG compression)"},
  };
}

TEST(HostileTiff, TheBatchRefusesEachWithinItsShare) {
  ScratchFolder folder, scratch;
  for (const HostileTiff& c : hostileTiffs()) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.file.size(), 4096u) << "a file of a few kilobytes";
    const std::string path = folder.file("hostile.tif");
    writeFile(path, c.file);
    const testing_support::ProgramRun run = testing_support::runProgram(
        ZELVANE_BINARY, {"--keep", "red", "--out", folder.file("out"), path}, scratch.path());
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_EQ(run.err, "zelvane: cannot open " + path + ": " + c.said + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder.file("out/hostile.jpg")));
    EXPECT_LE(run.cpuSeconds, kMostCpuSeconds);
    EXPECT_LE(run.largestKilobytes, kMostKilobytes);
  }
}

TEST(HostileTiff, TheWindowsOpenRefusesEachWithinItsShare) {
  ScratchFolder folder;
  for (const HostileTiff& c : hostileTiffs()) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file("hostile.tif");
    writeFile(path, c.file);
    // In a child of the test, whose own decoder children are reaped before
    // it weighs what it and they spent.
    const ChildEnd end = runInChild([&] {
      std::string reason;
      {
        DecoderChildren children(ZELVANE_BINARY);
        const Readers readers({std::filesystem::path(ZELVANE_BINARY).parent_path().string()}, &children);
        const Result<OpenedWithPreview> opened = openPicture(path, readers, {800, 600});
        reason = opened ? "opened" : opened.failure().reason;
      }
      rusage self{}, children{};
      ::getrusage(RUSAGE_SELF, &self);
      ::getrusage(RUSAGE_CHILDREN, &children);
      std::ostringstream said;
      said << cpuSecondsOf(self) + cpuSecondsOf(children) << " " << std::max(self.ru_maxrss, children.ru_maxrss) << " "
           << reason;
      return said.str();
    });
    ASSERT_TRUE(end.exited) << "the opening was killed or crashed";
    std::istringstream said(end.message);
    double cpuSeconds = 0;
    long largestKilobytes = 0;
    std::string reason;
    said >> cpuSeconds >> largestKilobytes;
    said.get();
    std::getline(said, reason);
    EXPECT_EQ(reason, c.said);
    EXPECT_LE(cpuSeconds, kMostCpuSeconds);
    EXPECT_LE(largestKilobytes, kMostKilobytes);
  }
}

}  // namespace
}  // namespace zelvane
