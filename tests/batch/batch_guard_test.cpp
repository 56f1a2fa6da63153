// What a batch run guards before it writes: an input reached through a link
// into the output folder, or named in a list, is never replaced, --overwrite
// keeps the replaced file's permission bits (not setuid, setgid or sticky,
// not a link target's) and its owner,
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

// An input named in a list (--files-from) is never replaced by a later
// output either, whichever name leads to it: in/e.jpg, named first, is a
// link into the output folder where s.bmp's output goes; or the list names
// the photo in the output folder twice. With --overwrite, over one thread
// or three, the photo stays byte for byte.
TEST_F(BatchGuard, AnInputNamedInAListIsNeverReplacedByALaterOutput) {
  enum class Link { Symbolic, Hard, None };
  struct Case {
    const char* name;
    Link link;
    std::vector<std::string> list;  // names under the folder
    std::vector<std::string> said;  // the lines, in order
  };
  const std::string kept = " is an input of this run; it is kept";
  const Case cases[] = {
      {"a symbolic link named before the output it leads to",
       Link::Symbolic,
       {"in/e.jpg", "in/s.bmp"},
       {out("s.jpg") + kept}},
      {"a hard link named before the output it shares", Link::Hard, {"in/e.jpg", "in/s.bmp"}, {out("s.jpg") + kept}},
      {"the photo in the output folder named twice",
       Link::None,
       {"out/s.jpg", "out/s.jpg"},
       {out("s.jpg") + " is the input itself; it is kept",
        out("s.jpg") + " would be written as " + out("s.jpg") + ", as an earlier file was; it is skipped"}},
  };
  JpegRecipe recipe;
  recipe.width = 48;
  recipe.height = 32;
  const Bytes photo = makeJpeg(recipe, rgbBytesOf(blockPixels(recipe.width, recipe.height)));
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "3"}) {
      SCOPED_TRACE(std::string(c.name) + ", jobs " + jobs);
      std::filesystem::remove_all(folder_.file("out"));
      std::filesystem::remove_all(folder_.file("in"));
      std::filesystem::create_directories(folder_.file("in"));
      std::filesystem::create_directories(folder_.file("out"));
      writeBmpFile(in("s.bmp"), blockPixels(32, 32));
      writeFile(out("s.jpg"), photo);
      if (c.link == Link::Symbolic) std::filesystem::create_symlink("../out/s.jpg", in("e.jpg"));
      if (c.link == Link::Hard) std::filesystem::create_hard_link(out("s.jpg"), in("e.jpg"));
      std::string list;
      for (const std::string& name : c.list) list += folder_.file(name) + "\n";
      writeText(folder_.file("list"), list);

      const ProgramRun run = batch({"--overwrite", "--jobs", jobs, "--files-from", folder_.file("list")}, {});
      EXPECT_EQ(run.exitStatus, 1);
      std::string said;
      for (const std::string& line : c.said) said += "zelvane: " + line + "\n";
      EXPECT_EQ(run.err, said);
      EXPECT_EQ(readFile(out("s.jpg")), photo);
      if (c.link == Link::Symbolic) {
        EXPECT_TRUE(std::filesystem::is_symlink(in("e.jpg")));
      }
      if (c.link == Link::Hard) {
        EXPECT_TRUE(std::filesystem::equivalent(in("e.jpg"), out("s.jpg")));
      }
    }
  }
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Root replacing another user's file (as in a shared folder) gives the new
// file that user, not root, and keeps its mode; a user who cannot give a file
// away keeps it to themselves: no write for group or others, whatever the
// replaced file allowed.
TEST_F(BatchGuard, OverwriteKeepsTheReplacedFilesOwnerOrTakesAwayOthersWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user: run as root to see it kept";
  struct Case {
    const char* name;
    Args runAs;  // setpriv's options, none for root itself
    uid_t oldOwner;
    mode_t oldMode;
    uid_t newOwner;
    mode_t newMode;
  };
  const Case cases[] = {
      {"root over another user's file", {}, 1234, 0666, 1234, 0666},
      {"root over its own file", {}, 0, 0664, 0, 0664},
      {"a user over another user's file", {"--reuid=4321", "--regid=4321", "--clear-groups"}, 1234, 0666, 4321, 0644},
  };
  // Everyone may read the input and write into the output folder.
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder_.file("in").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(folder_.file("out").c_str(), 0777), 0);
  writeBmpFile(in("a.bmp"), blockPixels(32, 32));
  ASSERT_EQ(::chmod(in("a.bmp").c_str(), 0644), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(out("a.jpg"));
    writeText(out("a.jpg"), "old");
    ASSERT_EQ(::chown(out("a.jpg").c_str(), c.oldOwner, c.oldOwner), 0);
    ASSERT_EQ(::chmod(out("a.jpg").c_str(), c.oldMode), 0);

    Args args = c.runAs;
    if (!args.empty()) args.push_back(ZELVANE_BINARY);
    args.insert(args.end(), {"--keep", "red", "--overwrite", "--out", folder_.file("out"), in("a.bmp")});
    const ProgramRun run = args.front() == "--keep"
                               ? testing_support::runProgram(ZELVANE_BINARY, args, scratch_.path())
                               : testing_support::runProgram("/usr/bin/setpriv", args, scratch_.path());
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const struct stat written = statOf(out("a.jpg"));
    EXPECT_GT(written.st_size, 100);
    EXPECT_EQ(written.st_uid, c.newOwner);
    EXPECT_EQ(written.st_gid, c.newOwner);
    EXPECT_EQ(written.st_mode & 07777, c.newMode);
  }
}

}  // namespace
}  // namespace zelvane
