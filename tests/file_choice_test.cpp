// The file dialog requests the commands make, and the rules for the names
// Save writes under.
#include "app/file_choice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/file_names.h"
#include "support/scratch_folder.h"
#include "support/scripted_outside.h"

namespace zelvane {
namespace {

// Each test drives chooseFile through dialogs_: it queues in answers what the dialog is to reply
// and reads in requests what chooseFile asked of it.
class ChooseFile : public ::testing::Test {
 protected:
  ScriptedDialogs dialogs_;

  // Queues a cancelled answer, so chooseFile must return nothing, and hands back the request it
  // made; mode, title and filter are fixed here, so only the start folder and proposed name drawn
  // from previousPath matter.
  FileDialogRequest requestFor(const std::optional<std::string>& previousPath) {
    dialogs_.answers.push_back(std::nullopt);
    EXPECT_EQ(chooseFile(dialogs_, FileDialogMode::Save, "title", previousPath, {{"A", {"*.a"}}}), std::nullopt);
    return dialogs_.requests.back();
  }
};

// One previous path with the start folder and proposed name its dialog request must carry.
struct StartCase {
  std::optional<std::string> previousPath;
  std::string startFolder;
  std::string proposedName;
};

// 259 bytes of one ASCII letter is the longest proposed name the cases keep whole; 300 of them are
// cut back to the same 259.
const std::string k259(259, 'n');
const std::string k300(300, 'n');

const StartCase kStartCases[] = {
    {std::nullopt, "", ""},
    {"", "", ""},
    {"/home/ann/pics/photo.jpg", "/home/ann/pics", "photo.jpg"},
    {"/home/ann/pics.old/photo", "/home/ann/pics.old", "photo"},
    {"photo.jpg", "", "photo.jpg"},
    {"/home/ann/pics/", "/home/ann/pics", ""},
    // A slash only at the start is no folder; the name then holds a slash.
    {"/photo.jpg", "", ""},
    {"/home/ann/" + k259, "/home/ann", k259},
    {"/home/ann/" + k300, "/home/ann", k259},
    // Cut first, then checked: a bad character beyond the cut does not count.
    {"/home/ann/" + k259 + "?", "/home/ann", k259},
    {"/home/ann/what?.jpg", "/home/ann", ""},
    {"/home/ann/a*b.jpg", "/home/ann", ""},
    {"/home/ann/a:b.jpg", "/home/ann", ""},
    {"/home/ann/a<b>.jpg", "/home/ann", ""},
    {"/home/ann/\"q\".jpg", "/home/ann", ""},
    {"/home/ann/a|b.jpg", "/home/ann", ""},
    {"/home/ann/a\\b.jpg", "/home/ann", ""},
    {"/home/ann/tab\there.jpg", "/home/ann", ""},
    {"/home/ann/my photo (1).jpg", "/home/ann", "my photo (1).jpg"},
    {"/home/ann/café.jpg", "/home/ann", "café.jpg"},
};

TEST_F(ChooseFile, PreviousPathGivesStartFolderAndProposedName) {
  for (const StartCase& c : kStartCases) {
    SCOPED_TRACE(c.previousPath ? "\"" + *c.previousPath + "\"" : std::string("unset"));
    const FileDialogRequest request = requestFor(c.previousPath);
    EXPECT_EQ(request.startFolder, c.startFolder);
    EXPECT_EQ(request.proposedName, c.proposedName);
  }
}

TEST_F(ChooseFile, ProposedNameIsCutWithoutSplittingACharacter) {
  // 258 ASCII letters then two-byte characters: 259 characters end after the
  // first 'é'.
  const std::string name = std::string(258, 'n') + "éé";
  // The name is 262 bytes: a cut at 259 bytes would leave the first byte of the first 'é' alone,
  // while 259 characters keep both its bytes and end at byte 260.
  const FileDialogRequest request = requestFor("/d/" + name);
  EXPECT_EQ(request.proposedName, std::string(258, 'n') + "é");
}

// An Open request: the answer comes back as the chosen path, and the filters arrive with their
// descriptions and patterns in the order given.
TEST_F(ChooseFile, ModeTitleAndFiltersReachTheDialogInTheirOrder) {
  dialogs_.answers.push_back("/x/y.bmp");
  const std::optional<std::string> chosen =
      chooseFile(dialogs_, FileDialogMode::Open, "SELECT IMAGE", std::nullopt,
                 {{"All supported formats", {"*.bmp", "*.jpg", "*.jpeg"}}, {"Bitmaps", {"*.bmp"}}});
  EXPECT_EQ(chosen, "/x/y.bmp");
  const FileDialogRequest& request = dialogs_.requests.back();
  EXPECT_EQ(request.mode, FileDialogMode::Open);
  EXPECT_EQ(request.title, "SELECT IMAGE");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].description, "All supported formats");
  EXPECT_EQ(request.filters[0].patterns, (std::vector<std::string>{"*.bmp", "*.jpg", "*.jpeg"}));
  EXPECT_EQ(request.filters[1].description, "Bitmaps");
  EXPECT_EQ(request.filters[1].patterns, std::vector<std::string>{"*.bmp"});
}

TEST_F(ChooseFile, AnyLengthOfChosenPathIsReturned) {
  // 5 + 200 + 1 + 200 + 4 = 410 bytes, far past 259: the cut applies to the proposed name, not to
  // the path the dialog returns.
  const std::string longPath = "/tmp/" + std::string(200, 'a') + "/" + std::string(200, 'b') + ".jpg";
  dialogs_.answers.push_back(longPath);
  EXPECT_EQ(chooseFile(dialogs_, FileDialogMode::Open, "t", std::nullopt, {{"A", {"*.a"}}}), longPath);
}

TEST(ExtensionOf, LastPartAfterTheLastDot) {
  struct Case {
    const char* path;
    const char* extension;
  };
  const Case cases[] = {
      {"photo.jpg", "jpg"},
      {"photo.JPG", "JPG"},
      {"my photo.jpg", "jpg"},
      {"photo.jpeg", "jpeg"},
      {"photo.", ""},
      {"photo.j pg", ""},
      {"photo", ""},
      {".jpg", ""},
      {"/pics/.jpg", ""},
      {"/pics.old/photo", ""},
      {"C:\\pics.old\\photo", ""},
      {"C:\\pics\\.jpg", ""},
      {"a\\b.png", "png"},
      {"photo.jpg\"x", "jpg"},
      {"", ""},
      {"/a/b.tar.gz", "gz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(extensionOf(c.path), c.extension);
  }
}

// Whatever is under a name takes it, a link to nothing included; a name is
// the same with slashes after it.
TEST(IsNameFree, AnythingUnderTheNameTakesIt) {
  // One entry of each kind: a file with bytes, an empty file, a folder, a link to a name that does
  // not exist and a named pipe.
  const ScratchFolder folder;
  writeText(folder.file("photo.jpg"), "x");
  writeText(folder.file("empty.jpg"), "");
  std::filesystem::create_directory(folder.file("album"));
  std::filesystem::create_symlink(folder.file("gone.jpg"), folder.file("dangling.jpg"));
  ASSERT_EQ(::mkfifo(folder.file("pipe.jpg").c_str(), 0600), 0);
  struct Case {
    std::string name;
    bool free;
  };
  // An empty name and a name inside a missing folder count as free; the root counts as taken.
  const Case cases[] = {
      {"", true},
      {folder.file("new.jpg"), true},
      {folder.file("new.jpg/"), true},
      {folder.file("missing/new.jpg"), true},
      {folder.file("photo.jpg"), false},
      {folder.file("empty.jpg"), false},
      {folder.file("album"), false},
      {folder.file("album/"), false},
      {folder.file("album//"), false},
      {folder.file("dangling.jpg"), false},
      {folder.file("pipe.jpg"), false},
      {"/", false},
  };
  PosixFileSystem files;
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    EXPECT_EQ(isNameFree(files, c.name), c.free);
  }
}

}  // namespace
}  // namespace zelvane
