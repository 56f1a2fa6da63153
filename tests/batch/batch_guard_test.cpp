// What a batch run guards before it writes: an input reached through a link
// into the output folder is never replaced, --overwrite keeps the replaced
// file's permission bits (not setuid, setgid or sticky, not a link target's),
// --help and --version answer wherever they stand, and an output folder that
// cannot be written stops the run before any file is decoded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using testing_support::ProgramRun;
using Args = std::vector<std::string>;

class BatchGuard : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  ScratchFolder scratch_;  // the program's own outputs

  std::string in(const std::string& name) const { return folder_.file("in/" + name); }
  std::string out(const std::string& name) const { return folder_.file("out/" + name); }

  void SetUp() override {
    std::filesystem::create_directories(folder_.file("in"));
    std::filesystem::create_directories(folder_.file("out"));
  }
  ProgramRun batch(const Args& options, const Args& files) const {
    Args all = {"--keep", "red", "--out", folder_.file("out")};
    all.insert(all.end(), options.begin(), options.end());
    all.insert(all.end(), files.begin(), files.end());
    return testing_support::runProgram(ZELVANE_BINARY, all, scratch_.path());
  }
};

mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

mode_t currentUmask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// in/e.jpg is a link to out/e.jpg, the name its own output would take; or a
// link to out/s.jpg, the output of the other input s.bmp. Either way the
// photo behind it stays byte for byte, with --overwrite or without.
TEST_F(BatchGuard, AnInputLinkedIntoTheOutputFolderIsNeverReplaced) {
  struct Case {
    const char* name;
    const char* linkTarget;  // in out/
    bool overwrite;
    const char* kept;  // the output refused
  };
  const Case cases[] = {
      {"its own output, without --overwrite", "e.jpg", false, "e.jpg"},
      {"its own output, with --overwrite", "e.jpg", true, "e.jpg"},
      {"the other file's output, without --overwrite", "s.jpg", false, "s.jpg"},
      {"the other file's output, with --overwrite", "s.jpg", true, "s.jpg"},
  };
  JpegRecipe recipe;
  recipe.width = 48;
  recipe.height = 32;
  const Bytes photo = makeJpeg(recipe, rgbBytesOf(blockPixels(recipe.width, recipe.height)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_.file("out"));
    std::filesystem::remove_all(folder_.file("in"));
    std::filesystem::create_directories(folder_.file("in"));
    std::filesystem::create_directories(folder_.file("out"));
    writeBmpFile(in("s.bmp"), blockPixels(32, 32));
    writeFile(out(c.linkTarget), photo);
    std::filesystem::create_symlink(std::string("../out/") + c.linkTarget, in("e.jpg"));

    const ProgramRun run = batch(c.overwrite ? Args{"--overwrite"} : Args{}, {in("s.bmp"), in("e.jpg")});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("zelvane: " + out(c.kept) + " is the input " + in("e.jpg") + " itself; it is kept\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(in("e.jpg")), photo);
    EXPECT_EQ(readFile(out(c.linkTarget)), photo);
    EXPECT_TRUE(std::filesystem::is_symlink(in("e.jpg")));
  }
}

TEST_F(BatchGuard, OverwriteKeepsTheReplacedFilesPermissionsButNoSpecialBits) {
  writeBmpFile(in("a.bmp"), blockPixels(32, 32));
  writeBmpFile(in("b.bmp"), blockPixels(32, 32));
  writeBmpFile(in("c.bmp"), blockPixels(32, 32));
  writeText(out("a.jpg"), "old");
  ASSERT_EQ(::chmod(out("a.jpg").c_str(), 06751), 0);
  writeText(out("b.jpg"), "old");
  ASSERT_EQ(::chmod(out("b.jpg").c_str(), 01600), 0);
  // A link is replaced by the new file; its target keeps its bytes and mode.
  writeText(folder_.file("target.jpg"), "target");
  ASSERT_EQ(::chmod(folder_.file("target.jpg").c_str(), 04700), 0);
  std::filesystem::create_symlink("../target.jpg", out("c.jpg"));

  const ProgramRun run = batch({"--overwrite"}, {in("a.bmp"), in("b.bmp"), in("c.bmp")});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(modeOf(out("a.jpg")), 0751u);
  EXPECT_EQ(modeOf(out("b.jpg")), 0600u);
  EXPECT_FALSE(std::filesystem::is_symlink(out("c.jpg")));
  EXPECT_EQ(modeOf(out("c.jpg")), 0666u & ~currentUmask());
  EXPECT_EQ(modeOf(folder_.file("target.jpg")), 04700u);
  EXPECT_EQ(readFile(folder_.file("target.jpg")), (Bytes{'t', 'a', 'r', 'g', 'e', 't'}));
  EXPECT_GT(readFile(out("a.jpg")).size(), 100u);
}

TEST_F(BatchGuard, HelpAndVersionAnswerWhereverTheyStand) {
  const std::string missing = folder_.file("never-made");
  const std::pair<Args, const char*> cases[] = {
      {{"--keep", "red", "--version"}, "zelvane 0.1\n"},
      {{"--keep", "red", "--out", missing, "x.jpg", "--version"}, "zelvane 0.1\n"},
      {{"--bogus", "--version"}, "zelvane 0.1\n"},
      {{"--keep", "purple", "--out", missing, "x.jpg", "--help"}, "Batch mode"},
      {{"a.jpg", "b.jpg", "-h"}, "Usage: zelvane"},
  };
  for (const auto& [args, said] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ProgramRun run = testing_support::runProgram(ZELVANE_BINARY, args, scratch_.path());
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.out.find(said), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// The folder is a read-only mount made for the run (as root, who may write
// anywhere else), or a folder without write permission. Its files would each
// fail or be written if they were decoded first: one line says it all.
TEST_F(BatchGuard, AnOutputFolderThatCannotBeWrittenStopsTheRunBeforeAnyDecode) {
  writeBmpFile(in("a.bmp"), blockPixels(32, 32));
  writeText(in("notes.jpg"), "shopping list\n");
  const std::string folder = folder_.file("out");
  Args args = {"--keep", "red", "--out", folder, in("a.bmp"), in("notes.jpg")};
  ProgramRun run;
  std::string why;
  if (::geteuid() == 0) {
    args.insert(args.begin(), ZELVANE_BINARY);
    args.insert(args.begin(), {"-m", "sh", "-c", "mount -t tmpfs -o ro tmpfs \"$0\" && exec \"$@\"", folder});
    run = testing_support::runProgram("/usr/bin/unshare", args, scratch_.path());
    why = "read-only file system";
  } else {
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    run = testing_support::runProgram(ZELVANE_BINARY, args, scratch_.path());
    why = "permission denied";
  }
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "zelvane: cannot write into " + folder + ": " + why + "; nothing was written\n");
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace zelvane
