// The Save command against scripted dialogs, a recording window and real
// files: the naming rules, the refusals, the cancel, the failures and what is
// written.
#include "app/commands.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "save/filtered_save.h"
#include "support/command_fixture.h"
#include "support/jpeg_fixtures.h"
#include "support/jpeg_markers.h"
#include "support/picture_files.h"
#include "support/pictures.h"

namespace zelvane {
namespace {

constexpr const char* kTaken = "Sorry, but that name is already taken!";

Pixels pixelsOr(const std::optional<Picture>& picture) { return picture ? pixelsOf(*picture) : Pixels{}; }
// The pixels of a picture held whole; none for a held file.
Pixels pixelsOr(const std::optional<OpenedPicture>& opened) {
  return opened && opened->whole() ? pixelsOf(*opened->whole()) : Pixels{};
}
std::string textOf(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

// What bare libjpeg writes for these pixels at quality 80, the quality Save
// uses: a BMP opened and saved must come out as exactly this.
Bytes bareJpegOf(const Pixels& pixels) {
  JpegRecipe recipe;
  recipe.width = pixels.width;
  recipe.height = pixels.height;
  recipe.quality = kSaveQuality;
  return makeJpeg(recipe, rgbBytesOf(pixels));
}

class SaveCommand : public CommandTest {
 protected:
  const Pixels picture_ = blockPixels(208, 144);

  void SetUp() override {
    writeBmpFile(pathOf("source.bmp"), picture_);
    openThroughDialog(pathOf("source.bmp"));
    ASSERT_EQ(pixelsOr(state_.opened), picture_);
    std::filesystem::create_directory(pathOf("out"));
  }
  std::string outPath(const std::string& name) const { return pathOf("out/" + name); }
  std::vector<std::string> namesInOut() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(pathOf("out")))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

struct NamingCase {
  const char* typed;
  std::vector<std::string> folders;  // made first
  std::vector<std::string> files;    // made first, non-empty
  std::vector<std::string> emptyFiles;
  const char* written;  // nullptr when refused
  const char* savePathAfter;
};

const NamingCase kNamingCases[] = {
    {"photo.JPG", {}, {}, {}, "photo.JPG", "photo.JPG"},
    {"photo.jpg", {}, {}, {}, "photo.jpg", "photo.jpg"},
    {"my photo.jpg", {}, {}, {}, "my photo.jpg", "my photo.jpg"},
    {"photo.Jpg", {}, {}, {}, "photo.Jpg", "photo.Jpg"},
    {"photo", {}, {}, {}, "photo.jpg", "photo.jpg"},
    {"photo.jpeg", {}, {}, {}, "photo.jpeg.jpg", "photo.jpeg.jpg"},
    {"photo.png", {}, {}, {}, "photo.png.jpg", "photo.png.jpg"},
    {"photo.", {}, {}, {}, "photo..jpg", "photo..jpg"},
    {"photo.j pg", {}, {}, {}, "photo.j pg.jpg", "photo.j pg.jpg"},
    {"pics.old/photo", {"pics.old"}, {}, {}, "pics.old/photo.jpg", "pics.old/photo.jpg"},
    {"sub/.jpg", {"sub"}, {}, {}, "sub/.jpg.jpg", "sub/.jpg.jpg"},
    {"what*is?.jpg", {}, {}, {}, "what*is?.jpg", "what*is?.jpg"},
    // Something already there is never replaced.
    {"taken.jpg", {}, {"taken.jpg"}, {}, nullptr, "taken.jpg"},
    {"empty.jpg", {}, {}, {"empty.jpg"}, nullptr, "empty.jpg"},
    {"folder", {"folder"}, {}, {}, nullptr, "folder"},
    {"folder/", {"folder"}, {}, {}, nullptr, "folder/"},
    {"photo", {}, {"photo.jpg"}, {}, nullptr, "photo.jpg"},
    {"photo.png", {}, {"photo.png.jpg"}, {}, nullptr, "photo.png.jpg"},
    {"photo", {"photo.jpg"}, {}, {}, nullptr, "photo.jpg"},
};

TEST_F(SaveCommand, NamesAreExtendedAndTakenNamesRefused) {
  toolkit_.tickAllClassesBut({KeepRed});
  const Bytes expected = bareJpegOf(filtered(picture_, keepAllBut({ColorClass::Red})));
  for (const NamingCase& c : kNamingCases) {
    SCOPED_TRACE(testing::Message() << "typed \"" << c.typed << "\"");
    // Each case in a folder of its own; one opened picture for all of them.
    const ScratchFolder base;
    for (const std::string& f : c.folders) std::filesystem::create_directories(base.file(f));
    for (const std::string& f : c.files) writeText(base.file(f), "already here");
    for (const std::string& f : c.emptyFiles) writeText(base.file(f), "");
    const std::vector<std::string> before = base.names();
    dialogs_.messages.clear();

    saveThroughDialog(base.file(c.typed));

    EXPECT_EQ(state_.savePath, base.file(c.savePathAfter));
    const std::vector<std::string> after = base.names();
    if (c.written) {
      EXPECT_TRUE(dialogs_.messages.empty());
      std::vector<std::string> expectedNames = before;
      expectedNames.push_back(c.written);
      std::sort(expectedNames.begin(), expectedNames.end());
      EXPECT_EQ(after, expectedNames);
      EXPECT_TRUE(readFile(base.file(c.written)) == expected) << "the file is not the filtered picture";
    } else {
      ASSERT_EQ(dialogs_.messages.size(), 1u);
      EXPECT_EQ(dialogs_.messages[0].title, "Information");
      EXPECT_EQ(dialogs_.messages[0].text, kTaken);
      EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Error);
      EXPECT_EQ(after, before);
      for (const std::string& f : c.files) EXPECT_EQ(textOf(readFile(base.file(f))), "already here");
      for (const std::string& f : c.emptyFiles) EXPECT_TRUE(readFile(base.file(f)).empty());
    }
    EXPECT_EQ(pixelsOr(state_.opened), picture_) << "Save never filters the opened picture";
  }
}

TEST_F(SaveCommand, TheFirstDialogProposesNothing) {
  saveThroughDialog(std::nullopt);
  ASSERT_EQ(dialogs_.requests.size(), 2u);  // the open, then the save
  const FileDialogRequest& request = dialogs_.requests[1];
  EXPECT_EQ(request.mode, FileDialogMode::Save);
  EXPECT_EQ(request.title, "Please select the file to save");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].description, "Image (*.jpg)");
  EXPECT_EQ(request.filters[0].patterns, std::vector<std::string>{"*.jpg"});
  EXPECT_EQ(request.startFolder, "");
  EXPECT_EQ(request.proposedName, "");
}

TEST_F(SaveCommand, TheSecondDialogProposesTheNameWrittenAndRefusesIt) {
  toolkit_.tickAllClassesBut({KeepRed});
  saveThroughDialog(outPath("photo"));
  const Bytes written = readFile(outPath("photo.jpg"));
  ASSERT_FALSE(written.empty());

  toolkit_.tickAllClassesBut({KeepGreen});
  saveThroughDialog(outPath("photo.jpg"));

  EXPECT_EQ(dialogs_.requests.back().startFolder, pathOf("out"));
  EXPECT_EQ(dialogs_.requests.back().proposedName, "photo.jpg");
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, kTaken);
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Error);
  EXPECT_TRUE(readFile(outPath("photo.jpg")) == written);
  EXPECT_EQ(pixelsOr(state_.opened), picture_);
  // The refused name stays proposed.
  saveThroughDialog(std::nullopt);
  EXPECT_EQ(dialogs_.requests.back().proposedName, "photo.jpg");
}

// A file system on which every name is taken, the empty one too.
class EverythingExists final : public FileSystem {
 public:
  bool exists(const std::string&) override { return true; }
};

// A cancelled dialog is said as a cancel, before any name is looked at.
TEST_F(SaveCommand, ACancelIsACancelWhateverTheFileSystemHolds) {
  EverythingExists everything;
  Commands commands(state_, window_, dialogs_, screen_, everything, readers_);
  dialogs_.answers.push_back(std::nullopt);
  commands.save();
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "Request canceled");
  EXPECT_EQ(state_.savePath, "");
}

TEST_F(SaveCommand, CancelWritesNothingAndResetShowsThePictureUnfiltered) {
  toolkit_.tickAllClassesBut({KeepRed});
  commands_.test();
  saveThroughDialog(std::nullopt);

  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].title, "Information");
  EXPECT_EQ(dialogs_.messages[0].text, "Request canceled");
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::None);
  EXPECT_EQ(state_.savePath, "");
  EXPECT_EQ(pixelsOr(state_.opened), picture_);
  EXPECT_TRUE(namesInOut().empty());

  commands_.reset();
  EXPECT_EQ(pixelsOr(state_.preview), picture_);
  saveThroughDialog(std::nullopt);
  EXPECT_EQ(dialogs_.requests.back().startFolder, "");
  EXPECT_EQ(dialogs_.requests.back().proposedName, "");
}

// Each save filters the opened picture afresh on its way to the encoder, with
// the boxes ticked at the time: the saves do not add up, and neither the
// preview nor the opened picture changes.
TEST_F(SaveCommand, EverySaveIsOneFilterOfThePictureAsOpened) {
  toolkit_.tickAllClassesBut({KeepBlue});
  commands_.test();
  const Picture tested = *state_.preview;

  toolkit_.tickAllClassesBut({KeepRed});
  saveThroughDialog(outPath("first.jpg"));
  EXPECT_TRUE(state_.preview->sharesPixelsWith(tested)) << "Save leaves the preview alone";
  ASSERT_NE(shownPreview(), nullptr);
  EXPECT_TRUE(shownPreview()->sharesPixelsWith(tested));
  toolkit_.tickAllClassesBut({KeepGreen});
  saveThroughDialog(outPath("second.jpg"));
  EXPECT_TRUE(dialogs_.messages.empty());

  const Pixels noRed = filtered(picture_, keepAllBut({ColorClass::Red}));
  const Pixels noGreen = filtered(picture_, keepAllBut({ColorClass::Green}));
  const Pixels both = filtered(noRed, keepAllBut({ColorClass::Green}));
  ASSERT_NE(noGreen, both) << "the picture must tell one filter from two";
  EXPECT_TRUE(readFile(outPath("first.jpg")) == bareJpegOf(noRed));
  EXPECT_TRUE(readFile(outPath("second.jpg")) == bareJpegOf(noGreen));

  EXPECT_EQ(pixelsOr(state_.opened), picture_);
  commands_.reset();
  EXPECT_EQ(pixelsOr(state_.preview), picture_) << "Reset after Save shows the picture as opened";
}

TEST_F(SaveCommand, SavedFileIsABaselineJfifAtFullSize) {
  writeBmpFile(pathOf("big.bmp"), blockPixels(800, 600));
  openThroughDialog(pathOf("big.bmp"));
  toolkit_.tickAllClassesBut({KeepBlue});
  saveThroughDialog(outPath("big"));

  const Bytes file = readFile(outPath("big.jpg"));
  const ParsedJpeg parsed = parseJpeg(file);
  std::vector<int> markers;
  for (const JpegSegment& s : parsed.segments) markers.push_back(s.marker);
  const std::vector<int> expected = {0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA};
  EXPECT_EQ(markers, expected);
  const auto frame = std::find_if(parsed.segments.begin(), parsed.segments.end(),
                                  [](const JpegSegment& s) { return s.marker == 0xC0; });
  ASSERT_NE(frame, parsed.segments.end());
  const Bytes& sof = frame->body;  // precision, height, width, components, then id, HV, table each
  ASSERT_EQ(sof.size(), 15u);
  EXPECT_EQ(sof[1] << 8 | sof[2], 600);
  EXPECT_EQ(sof[3] << 8 | sof[4], 800);
  EXPECT_EQ((std::vector<int>{sof[7], sof[10], sof[13]}), (std::vector<int>{0x22, 0x11, 0x11}));
  expectDecodesClose(outPath("big.jpg"), filtered(blockPixels(800, 600), keepAllBut({ColorClass::Blue})));
}

TEST_F(SaveCommand, AFailedWriteSaysWhyAndLeavesNothing) {
  struct Case {
    const char* typed;
    const char* name;  // as the message names it
    const char* reason;
  };
  writeText(pathOf("plain"), "x");
  const Case cases[] = {
      {"no-such-folder/photo.jpg", "photo.jpg", "no such file or directory"},
      {"no-such-folder/photo", "photo.jpg", "no such file or directory"},
      {"plain/photo.jpg", "photo.jpg", "not a directory"},
  };
  toolkit_.tickAllClassesBut({KeepRed});
  const std::vector<std::string> before = folder_.names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dialogs_.messages.clear();

    saveThroughDialog(pathOf(c.typed));

    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].title, "Zelvane");
    EXPECT_EQ(dialogs_.messages[0].text, std::string("Zelvane cannot save ") + c.name + ": " + c.reason + ".");
    EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(folder_.names(), before);
    EXPECT_EQ(pixelsOr(state_.opened), picture_);
  }
}

// A full disk and a read-only one, each a small file system of its own
// mounted in a child process's private mount namespace: the save says what
// the system said and leaves nothing there.
TEST_F(SaveCommand, AFullOrReadOnlyFileSystemSaysWhyAndLeavesNothing) {
  struct Case {
    const char* options;
    const char* reason;
  };
  const Case cases[] = {{"size=4k", "no space left on device"}, {"ro,size=64k", "read-only file system"}};
  // Noise: far more than 4 KB as JPEG.
  Pixels noise{300, 300, {}};
  std::uint32_t seed = 5;
  for (int i = 0; i < 300 * 300; ++i) noise.colors.push_back((seed = seed * 1664525u + 1013904223u) >> 8);
  writeBmpFile(pathOf("noise.bmp"), noise);
  openThroughDialog(pathOf("noise.bmp"));
  ASSERT_EQ(pixelsOr(state_.opened), noise);
  std::filesystem::create_directory(pathOf("small-disk"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Root needs only a mount namespace; another user a user namespace too.
      const int flags = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
      if (::unshare(flags) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("tmpfs", pathOf("small-disk").c_str(), "tmpfs", 0, c.options) != 0)
        ::_exit(77);
      dialogs_.messages.clear();
      saveThroughDialog(pathOf("small-disk/photo.jpg"));
      EXPECT_EQ(dialogs_.messages.size(), 1u);
      if (!dialogs_.messages.empty()) {
        EXPECT_EQ(dialogs_.messages[0].text, std::string("Zelvane cannot save photo.jpg: ") + c.reason + ".");
      }
      EXPECT_TRUE(std::filesystem::is_empty(pathOf("small-disk"))) << "something was left on the disk";
      EXPECT_EQ(pixelsOr(state_.opened), noise);
      ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this system lets no test mount a small file system";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save onto " << c.options << " failed its checks";
  }
}

// Another program makes the name to be written right after Save found it
// free: the final step of the write refuses it, the other program's file
// stays, and the user hears that the name is taken.
TEST_F(SaveCommand, ANameMadeAfterTheCheckIsKeptAndRefused) {
  class TakenRightAfterTheCheck final : public FileSystem {
   public:
    bool exists(const std::string& path) override {
      const bool there = real_.exists(path);
      if (!there && path.ends_with(".jpg")) writeText(path, "made meanwhile");
      return there;
    }

   private:
    PosixFileSystem real_;
  } files;
  Commands commands(state_, window_, dialogs_, screen_, files, readers_);
  for (const char* typed : {"photo.jpg", "photo"}) {
    SCOPED_TRACE(typed);
    std::filesystem::remove(outPath("photo.jpg"));
    dialogs_.messages.clear();
    dialogs_.answers.push_back(outPath(typed));
    commands.save();
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, kTaken);
    EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(textOf(readFile(outPath("photo.jpg"))), "made meanwhile");
    EXPECT_EQ(namesInOut(), std::vector<std::string>{"photo.jpg"});
  }
}

// Save asks for no name when there is nothing to write.
class SaveWithNothingOpen : public CommandTest {};

TEST_F(SaveWithNothingOpen, SaysSoBeforeAnyDialog) {
  struct Case {
    const char* label;
    const char* openFirst;  // what the open dialog answers first, or nullptr for no open
    std::size_t messagesBefore;
  };
  const Case cases[] = {
      {"nothing opened yet", nullptr, 0},
      {"after an open that failed", "not-there.bmp", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    state_ = ProgramState{};
    dialogs_.requests.clear();
    dialogs_.messages.clear();
    if (c.openFirst) openThroughDialog(pathOf(c.openFirst));
    const std::size_t dialogsBefore = dialogs_.requests.size();
    ASSERT_EQ(dialogs_.messages.size(), c.messagesBefore);

    commands_.save();

    EXPECT_EQ(dialogs_.requests.size(), dialogsBefore) << "no save dialog";
    ASSERT_EQ(dialogs_.messages.size(), c.messagesBefore + 1);
    EXPECT_EQ(dialogs_.messages.back().title, "Information");
    EXPECT_EQ(dialogs_.messages.back().text, "There is no picture to save.");
    EXPECT_EQ(dialogs_.messages.back().icon, MessageIcon::None);
    EXPECT_FALSE(state_.savePath.has_value());
    EXPECT_TRUE(folder_.names().empty());
  }
  // The first save dialog after a picture opens still proposes nothing.
  writeBmpFile(pathOf("small.bmp"), blockPixels(32, 32));
  openThroughDialog(pathOf("small.bmp"));
  saveThroughDialog(std::nullopt);
  EXPECT_EQ(dialogs_.requests.back().mode, FileDialogMode::Save);
  EXPECT_EQ(dialogs_.requests.back().startFolder, "");
  EXPECT_EQ(dialogs_.requests.back().proposedName, "");
}

}  // namespace
}  // namespace zelvane
