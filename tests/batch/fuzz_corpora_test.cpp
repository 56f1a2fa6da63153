// Every file the fuzzers kept, of every format, through the real batch with
// --quiet: whatever a reader's library meets in them, standard error holds
// only the program's own lines, and no file ends the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using testing_support::ProgramRun;

// The program as it is shipped: in a sanitized build the decoders' children
// keep standard error for the sanitizers' reports, and their libraries'
// words reach it too.
TEST(FuzzCorpora, TheBatchSaysNothingButItsOwnLinesWhateverTheFiles) {
#ifndef ZELVANE_RELEASE_PROGRAM
  GTEST_SKIP() << "needs the release build beside the tests (make test)";
#else
  const std::filesystem::path corpora = std::filesystem::path(ZELVANE_SOURCE_DIR) / "fuzz" / "corpus";
  ScratchFolder scratch;
  int folders = 0;
  for (const auto& folder : std::filesystem::directory_iterator(corpora)) {
    SCOPED_TRACE(folder.path().filename().string());
    ++folders;
    const std::string list = scratch.file(folder.path().filename().string() + ".list");
    {
      std::ofstream names(list);
      for (const auto& file : std::filesystem::directory_iterator(folder.path())) names << file.path().string() << '\0';
    }
    const ProgramRun run = testing_support::runProgram(
        ZELVANE_RELEASE_PROGRAM,
        {"--keep", "red", "--quiet", "--jobs", "2", "--out", scratch.file("out-" + folder.path().filename().string()),
         "--files-from", list, "--null"},
        scratch.path());
    EXPECT_EQ(run.signal, 0);
    EXPECT_TRUE(run.exitStatus == 0 || run.exitStatus == 1) << run.exitStatus;
    std::istringstream lines(run.err);
    int stray = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("zelvane: ", 0) == 0) continue;
      if (++stray <= 5) ADD_FAILURE() << "a line not of the program's: " << line;
    }
    EXPECT_EQ(stray, 0);
  }
  EXPECT_GE(folders, 4) << "the corpora of " << corpora;
#endif
}

}  // namespace
}  // namespace zelvane
