// The batch over real photo collections, as the real program runs it: a
// phone's folder tree walked with -r (every picture under its own path, none
// clashing, the files that are no pictures skipped), the same tree from
// find -print0 with --keep-folders, --suffix, names that would lead out of
// the output folder, and a run killed halfway finished by --skip-existing.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "support/heif_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/png_files.h"
#include "support/png_writer.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

using testing_support::ProgramRun;
using Args = std::vector<std::string>;
using namespace std::chrono_literals;

const Args kFilterArgs = {"--keep", "red,orange", "--pick", "#0048ff"};

Bytes jpegOf(const Pixels& pixels) {
  JpegRecipe recipe;
  recipe.width = pixels.width;
  recipe.height = pixels.height;
  recipe.quality = 90;
  return makeJpeg(recipe, rgbBytesOf(pixels));
}

Bytes pngOf(const Pixels& pixels) { return pngFileOf(rgbBytesOf(pixels).data(), pixels.width, pixels.height); }

// The files below `folder` (not folders), by their path below it, with their bytes.
std::map<std::string, Bytes> treeOf(const std::string& folder) {
  std::map<std::string, Bytes> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), folder).string()] = readFile(entry.path().string());
  return files;
}

std::vector<std::string> namesOf(const std::map<std::string, Bytes>& tree) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : tree) names.push_back(name);
  return names;
}

// Single quotes for /bin/sh.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class BatchTree : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  ScratchFolder scratch_;  // the program's own outputs

  std::string in(const std::string& name) const { return folder_.file("in/" + name); }

  ProgramRun batch(const Args& args, const std::string& cwd = "") {
    Args all = kFilterArgs;
    all.insert(all.end(), args.begin(), args.end());
    if (cwd.empty()) return testing_support::runProgram(ZELVANE_BINARY, all, scratch_.path());
    std::string command = "cd " + quoted(cwd) + " && exec " + quoted(ZELVANE_BINARY);
    for (const std::string& arg : all) command += " " + quoted(arg);
    return testing_support::runProgram("/bin/sh", {"-c", command}, scratch_.path());
  }

  // Two folders of a phone, each with IMG_0001 as JPEG, HEIC and PNG, a
  // file that is no picture, a folder inside, a name with blanks and one
  // with a new line. Each picture differs from the others in size.
  void makePhoneTree() {
    ASSERT_TRUE(std::filesystem::exists(kHeifEnc)) << "scripts/setup installs libheif-examples";
    int size = 0;
    for (const std::string folder : {"DCIM/100APPLE", "DCIM/101APPLE"}) {
      std::filesystem::create_directories(in(folder + "/edited"));
      writeFile(in(folder + "/IMG_0001.jpg"), jpegOf(blockPixels(64 + 8 * ++size, 48)));
      writeFile(in(folder + "/IMG_0001.HEIC"),
                heifEncode(heifSourcePng({40 + 8 * ++size, 24, 8, false}), "-q 80", scratch_));
      writeFile(in(folder + "/IMG_0001.png"), pngOf(blockPixels(64 + 8 * ++size, 48)));
      writeText(in(folder + "/IMG_0001.AAE"), "<?xml version=\"1.0\"?><plist></plist>\n");
      writeFile(in(folder + "/edited/IMG_0001.jpg"), jpegOf(blockPixels(64 + 8 * ++size, 48)));
    }
    writeFile(in("DCIM/101APPLE/Beach day 2.jpg"), jpegOf(blockPixels(96, 64)));
    writeFile(in("DCIM/101APPLE/new\nline.png"), pngOf(blockPixels(104, 64)));
  }
};

const std::vector<std::string> kPhoneOutputs = {
    "100APPLE/IMG_0001.HEIC.jpg",   "100APPLE/IMG_0001.jpg",     "100APPLE/IMG_0001.png.jpg",
    "100APPLE/edited/IMG_0001.jpg", "101APPLE/Beach day 2.jpg",  "101APPLE/IMG_0001.HEIC.jpg",
    "101APPLE/IMG_0001.jpg",        "101APPLE/IMG_0001.png.jpg", "101APPLE/edited/IMG_0001.jpg",
    "101APPLE/new\nline.png.jpg",
};

TEST_F(BatchTree, APhoneTreeIsWrittenUnderItsOwnPathsWithoutClashes) {
  makePhoneTree();
  const ProgramRun walked = batch({"-r", "--jobs", "3", "--out", folder_.file("web"), in("DCIM")});
  EXPECT_EQ(walked.exitStatus, 0) << walked.err;
  EXPECT_EQ(walked.err, "");
  EXPECT_EQ(walked.out, "10 written, 0 refused, 0 failed, 2 not pictures (skipped)\n");
  const std::map<std::string, Bytes> web = treeOf(folder_.file("web"));
  ASSERT_EQ(namesOf(web), kPhoneOutputs);
  // Three pictures of one stem, three outputs: none written over another.
  EXPECT_NE(web.at("100APPLE/IMG_0001.jpg"), web.at("100APPLE/IMG_0001.png.jpg"));
  EXPECT_NE(web.at("100APPLE/IMG_0001.jpg"), web.at("101APPLE/IMG_0001.jpg"));
  expectDecodesClose(folder_.file("web/101APPLE/new\nline.png.jpg"), filtered(blockPixels(104, 64), [] {
                       FilterSettings settings = keepAllBut({ColorClass::Yellow, ColorClass::Green, ColorClass::Cyan,
                                                             ColorClass::Blue, ColorClass::Violet});
                       settings.correction = true;
                       settings.band = {203, 243};
                       return settings;
                     }()));

  // The same tree from find -print0, each name's path kept (rsync -R), the
  // folder named first.
  const std::string find = "cd " + quoted(folder_.file("in")) + " && find DCIM -type f ! -name '*.AAE' -print0 | " +
                           quoted(ZELVANE_BINARY) +
                           " --keep red,orange --pick '#0048ff' --keep-folders --files-from - --null --out " +
                           quoted(folder_.file("listed"));
  const ProgramRun listed = testing_support::runProgram("/bin/sh", {"-c", find}, scratch_.path());
  EXPECT_EQ(listed.exitStatus, 0) << listed.err;
  EXPECT_EQ(listed.out, "10 written, 0 refused, 0 failed\n");
  EXPECT_EQ(treeOf(folder_.file("listed/DCIM")), web);

  // A suffix, before .jpg.
  const ProgramRun suffixed = batch({"-r", "--suffix", "-gray", "--out", folder_.file("gray"), in("DCIM/100APPLE")});
  EXPECT_EQ(suffixed.exitStatus, 0) << suffixed.err;
  EXPECT_EQ(namesOf(treeOf(folder_.file("gray"))),
            (std::vector<std::string>{"IMG_0001-gray.jpg", "IMG_0001.HEIC-gray.jpg", "IMG_0001.png-gray.jpg",
                                      "edited/IMG_0001-gray.jpg"}));
  EXPECT_EQ(readFile(folder_.file("gray/IMG_0001.HEIC-gray.jpg")), web.at("100APPLE/IMG_0001.HEIC.jpg"));
}

// An output folder inside the folder walked is not walked: the run's own
// outputs are never taken as inputs. Run again with --skip-existing, it
// writes nothing and says so, with exit status 0.
TEST_F(BatchTree, TheOutputFolderInsideTheTreeIsNotWalkedAndARunAgainSkipsAll) {
  makePhoneTree();
  const ProgramRun first = batch({"-r", "--out", "DCIM/web", "DCIM"}, folder_.file("in"));
  EXPECT_EQ(first.exitStatus, 0) << first.err;
  EXPECT_EQ(first.out, "10 written, 0 refused, 0 failed, 2 not pictures (skipped)\n");
  const std::map<std::string, Bytes> web = treeOf(in("DCIM/web"));
  EXPECT_EQ(namesOf(web), kPhoneOutputs);

  const ProgramRun again = batch({"-r", "--skip-existing", "--out", "DCIM/web", "DCIM"}, folder_.file("in"));
  EXPECT_EQ(again.exitStatus, 0) << again.err;
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.out, "0 written, 0 refused, 0 failed, 10 there before (skipped), 2 not pictures (skipped)\n");
  EXPECT_EQ(treeOf(in("DCIM/web")), web);

  // Without it, the outputs there are refused, as for names given one by one.
  const ProgramRun refused = batch({"-r", "--out", "DCIM/web/100APPLE", "DCIM/100APPLE/edited"}, folder_.file("in"));
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err,
            "zelvane: DCIM/web/100APPLE/IMG_0001.jpg exists already; it is kept (--overwrite replaces it)\n");
  // A folder without -r is refused as before.
  const ProgramRun folder = batch({"--out", "o", "DCIM"}, folder_.file("in"));
  EXPECT_EQ(folder.exitStatus, 1);
  EXPECT_EQ(folder.err, "zelvane: cannot open DCIM: it is a folder\n");
}

// No name leads out of the output folder: absolute names are kept below it
// from their first folder, ".." never climbs above a name's start.
TEST_F(BatchTree, NothingIsWrittenOutsideTheOutputFolder) {
  std::filesystem::create_directories(folder_.file("work"));
  std::filesystem::create_directories(in("a"));
  writeFile(in("a/one.png"), pngOf(blockPixels(40, 32)));
  writeFile(in("two.jpg"), jpegOf(blockPixels(48, 32)));
  const std::vector<std::string> before = folder_.names();
  const std::string absolute = in("a/one.png");
  const ProgramRun run = batch({"--keep-folders", "--out", "out", absolute, "../in/two.jpg", "../../in/a/../two.jpg"},
                               folder_.file("work"));
  // The last two are one output: refused before anything is written.
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_NE(run.err.find("would both be written as out/in/two.jpg; nothing was written"), std::string::npos) << run.err;
  EXPECT_EQ(folder_.names(), before);

  const ProgramRun kept = batch({"--keep-folders", "--out", "out", absolute, "../in/two.jpg"}, folder_.file("work"));
  EXPECT_EQ(kept.exitStatus, 0) << kept.err;
  std::vector<std::string> added;
  for (const std::string& name : folder_.names())
    if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
  for (const std::string& name : added) EXPECT_EQ(name.rfind("work/out", 0), 0u) << name << " is outside work/out";
  EXPECT_TRUE(std::filesystem::exists(folder_.file("work/out") + absolute + ".jpg")) << absolute;
  EXPECT_TRUE(std::filesystem::exists(folder_.file("work/out/in/two.jpg")));
}

// A run killed halfway (SIGKILL: no clean-up of its own), run again with
// --skip-existing, writes exactly the files it had not finished, and every
// output is the one an uninterrupted run writes.
TEST_F(BatchTree, SkipExistingFinishesARunThatWasKilled) {
  for (int i = 0; i < 12; ++i) {
    const std::string name = (i % 2 ? "DCIM/101APPLE/IMG_" : "DCIM/100APPLE/IMG_") + std::to_string(1000 + i) + ".jpg";
    std::filesystem::create_directories(std::filesystem::path(in(name)).parent_path());
    writeFile(in(name), jpegOf(blockPixels(1200 + 16 * i, 900)));
  }
  const ProgramRun whole = batch({"-r", "--jobs", "2", "--out", folder_.file("whole"), in("DCIM")});
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  const std::map<std::string, Bytes> expected = treeOf(folder_.file("whole"));
  ASSERT_EQ(expected.size(), 12u);

  Args args = kFilterArgs;
  args.insert(args.end(), {"-r", "--jobs", "1", "--out", folder_.file("out"), in("DCIM")});
  const pid_t pid = testing_support::startProgram(ZELVANE_BINARY, args, scratch_.path());
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (treeOf(folder_.file("out")).size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  ::kill(pid, SIGKILL);
  const ProgramRun killed = testing_support::finishProgram(pid, scratch_.path());
  ASSERT_EQ(killed.signal, SIGKILL);
  std::size_t done = 0;
  for (const auto& [name, bytes] : treeOf(folder_.file("out"))) done += name.ends_with(".jpg") ? 1 : 0;
  ASSERT_GE(done, 2u);
  ASSERT_LT(done, expected.size()) << "the run was not killed halfway";

  args.insert(args.begin(), "--skip-existing");
  const ProgramRun rest = testing_support::runProgram(ZELVANE_BINARY, args, scratch_.path());
  EXPECT_EQ(rest.exitStatus, 0) << rest.err;
  EXPECT_EQ(rest.err, "");
  EXPECT_EQ(rest.out, std::to_string(expected.size() - done) + " written, 0 refused, 0 failed, " +
                          std::to_string(done) + " there before (skipped)\n");
  // Exactly the outputs of the whole run: nothing the killed run left behind.
  EXPECT_EQ(treeOf(folder_.file("out")), expected);
}

// Messages: the mistyped option named as such, blanks in --keep, a picture
// with transparent parts said once, an opaque one with alpha not at all.
TEST_F(BatchTree, MessagesNameTheMistakeAndTheTransparency) {
  std::filesystem::create_directories(in(""));
  const ProgramRun unknown =
      testing_support::runProgram(ZELVANE_BINARY, {"-k", "red", "--out", "o", "x.jpg"}, scratch_.path());
  EXPECT_EQ(unknown.exitStatus, 2);
  EXPECT_EQ(unknown.err, "zelvane: unknown option -k (see zelvane --help)\n");

  const Pixels pixels = blockPixels(40, 24);
  const Bytes rgb = rgbBytesOf(pixels);
  PngRecipe clear;
  clear.width = pixels.width;
  clear.height = pixels.height;
  clear.colorType = 6;  // R,G,B,A
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    clear.samples.insert(clear.samples.end(), rgb.begin() + static_cast<long>(i),
                         rgb.begin() + static_cast<long>(i) + 3);
    clear.samples.push_back(i % 2 == 0 ? 255 : 0);
  }
  PngRecipe opaque = clear;
  for (std::size_t i = 3; i < opaque.samples.size(); i += 4) opaque.samples[i] = 255;
  writeFile(in("clear.png"), pngFileOf(clear));
  writeFile(in("opaque.png"), pngFileOf(opaque));
  writeFile(in("plain.png"), pngOf(pixels));
  const ProgramRun run = testing_support::runProgram(
      ZELVANE_BINARY,
      {"--keep", " red , orange ", "--out", folder_.file("out"), in("clear.png"), in("opaque.png"), in("plain.png")},
      scratch_.path());
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "zelvane: " + in("clear.png") + ": warning: transparent parts are drawn over white\n");
  EXPECT_EQ(run.out, "3 written, 0 refused, 0 failed\n");
}

}  // namespace
}  // namespace zelvane
