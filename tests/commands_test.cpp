// The Open, Test and Reset commands against scripted dialogs, a recording
// window and real files.
#include "app/commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/resample.h"
#include "support/command_fixture.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/png_files.h"

namespace zelvane {
namespace {

Pixels pixelsOr(const std::optional<Picture>& picture) { return picture ? pixelsOf(*picture) : Pixels{}; }
// The pixels of a picture held whole; none for a held file.
Pixels pixelsOr(const std::optional<OpenedPicture>& opened) {
  return opened && opened->whole() ? pixelsOf(*opened->whole()) : Pixels{};
}

// The JPEG file cut halfway through its last scan's data, its tables and
// markers before that whole.
Bytes cutInScan(const Bytes& jpeg) {
  std::size_t scan = jpeg.size() - 2;
  while (scan > 2 && !(jpeg[scan] == 0xFF && jpeg[scan + 1] == 0xDA)) --scan;
  const std::size_t data = scan + 2 + (std::size_t{jpeg[scan + 2]} << 8 | jpeg[scan + 3]);
  return Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(data + (jpeg.size() - 2 - data) / 2));
}

class OpenTestReset : public CommandTest {
 protected:
  // A picture that fits the preview box, so the preview is the picture itself.
  const Pixels small_ = blockPixels(160, 96);

  std::string writeSmall(const std::string& name = "small.bmp") {
    writeBmpFile(pathOf(name), small_);
    return pathOf(name);
  }
  Pixels shownPixels() const { return shownPreview() ? pixelsOf(*shownPreview()) : Pixels{}; }
  // The window shows the preview the state holds, not a copy of it.
  void expectPreviewShown() const {
    ASSERT_TRUE(state_.preview.has_value());
    ASSERT_NE(shownPreview(), nullptr);
    EXPECT_TRUE(shownPreview()->sharesPixelsWith(*state_.preview));
  }
  void expectMessages(const std::vector<std::string>& texts) const {
    ASSERT_EQ(dialogs_.messages.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(dialogs_.messages[i].title, "Information");
      EXPECT_EQ(dialogs_.messages[i].text, texts[i]);
      EXPECT_EQ(dialogs_.messages[i].icon, MessageIcon::None);
    }
  }
};

TEST_F(OpenTestReset, OpeningAPictureShowsItsFittedCopy) {
  struct Case {
    const char* name;
    Pixels pixels;
    PictureSize preview;
  };
  const Case cases[] = {
      {"fits.bmp", blockPixels(160, 96), {160, 96}},
      {"wide.bmp", blockPixels(800, 600), {380, 285}},
      {"wider.bmp", blockPixels(870, 300), {380, 131}},
      {"tall.bmp", blockPixels(300, 400), {221, 295}},  // the height touches the box
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBmpFile(pathOf(c.name), c.pixels);
    openThroughDialog(pathOf(c.name));

    ASSERT_TRUE(state_.opened.has_value());
    EXPECT_EQ(pixelsOr(state_.opened), c.pixels) << "the opened picture keeps its full size";
    ASSERT_TRUE(state_.preview.has_value());
    EXPECT_EQ(state_.preview->size(), c.preview);
    // The preview is the area average of the whole picture at the fitted size.
    const Result<Picture> expected = resample(pictureOf(c.pixels), c.preview);
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(pixelsOf(*state_.preview), pixelsOf(expected.value()));
    if (c.preview == (PictureSize{c.pixels.width, c.pixels.height})) {
      EXPECT_TRUE(state_.preview->sharesPixelsWith(*state_.opened->whole())) << "a picture that fits is not copied";
    }
    expectPreviewShown();
    EXPECT_EQ(toolkit_.texts[PathField], pathOf(c.name));
    EXPECT_EQ(state_.openPath, pathOf(c.name));
  }
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(OpenTestReset, OpenDialogAsksForPicturesAndStartsAtTheLastOne) {
  const std::string path = writeSmall();
  openThroughDialog(path);
  openThroughDialog(path);

  ASSERT_EQ(dialogs_.requests.size(), 2u);
  const FileDialogRequest& first = dialogs_.requests[0];
  EXPECT_EQ(first.mode, FileDialogMode::Open);
  EXPECT_EQ(first.title, "SELECT IMAGE");
  ASSERT_EQ(first.filters.size(), 2u);
  EXPECT_EQ(first.filters[0].description, "All supported formats");
  EXPECT_EQ(first.filters[0].patterns, Readers::patterns());
  EXPECT_EQ(first.filters[1].description, "All files");
  EXPECT_EQ(first.filters[1].patterns, std::vector<std::string>{"*"});
  EXPECT_EQ(first.startFolder, "");
  EXPECT_EQ(first.proposedName, "");
  EXPECT_EQ(dialogs_.requests[1].startFolder, folder_.path());
  EXPECT_EQ(dialogs_.requests[1].proposedName, "small.bmp");
}

TEST_F(OpenTestReset, OpenDialogListsEveryFormatThatOpensAndAllFiles) {
  dialogs_.answers.push_back(std::nullopt);
  commands_.open();

  ASSERT_EQ(dialogs_.requests.size(), 1u);
  const std::vector<FileFilter>& filters = dialogs_.requests[0].filters;
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].description, "All supported formats");
  EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.bmp", "*.jpg", "*.jpeg", "*.png", "*.gif", "*.webp",
                                                           "*.tif", "*.tiff", "*.heic", "*.heif", "*.avif", "*.jxl"}));
  EXPECT_EQ(filters[1].description, "All files");
  EXPECT_EQ(filters[1].patterns, std::vector<std::string>{"*"});
}

TEST_F(OpenTestReset, OpenFileOpensAsIfChosenInTheDialog) {
  // Known by its content, whatever its name says.
  writeBmpFile(pathOf("picture.fake"), blockPixels(40, 30));
  commands_.openFile(pathOf("picture.fake"));

  EXPECT_TRUE(dialogs_.requests.empty()) << "no dialog";
  ASSERT_TRUE(state_.opened.has_value());
  EXPECT_EQ(pixelsOr(state_.opened), blockPixels(40, 30));
  expectPreviewShown();
  EXPECT_EQ(toolkit_.texts[PathField], pathOf("picture.fake"));
  EXPECT_EQ(state_.openPath, pathOf("picture.fake"));
  // The next open dialog starts where the file lies, as after a choice.
  dialogs_.answers.push_back(std::nullopt);
  commands_.open();
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].startFolder, folder_.path());
  EXPECT_EQ(dialogs_.requests[0].proposedName, "picture.fake");
}

// A picture with transparent parts is saved over white: the status line
// says so, without a dialog. A fully opaque picture with alpha says nothing,
// and the next picture's open clears the line; one that fails keeps it.
TEST_F(OpenTestReset, TransparentPartsDrawnOverWhiteAreSaidInTheStatusLine) {
  const Bytes rgb = rgbBytesOf(blockPixels(24, 16));
  PngRecipe clear;
  clear.width = 24;
  clear.height = 16;
  clear.colorType = 6;  // R,G,B,A
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    clear.samples.insert(clear.samples.end(), rgb.begin() + static_cast<long>(i),
                         rgb.begin() + static_cast<long>(i) + 3);
    clear.samples.push_back(i == 0 ? 0 : 255);  // one pixel transparent
  }
  PngRecipe opaque = clear;
  opaque.samples[3] = 255;
  writeFile(pathOf("clear art.png"), pngFileOf(clear));
  writeFile(pathOf("opaque.png"), pngFileOf(opaque));
  writeText(pathOf("notes.txt"), "no picture");

  commands_.openFile(pathOf("clear art.png"));
  ASSERT_TRUE(state_.opened.has_value());
  EXPECT_EQ(toolkit_.status, "clear art.png: transparent parts are drawn over white");
  EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages.front().text;
  commands_.openFile(pathOf("notes.txt"));
  EXPECT_EQ(toolkit_.status, "clear art.png: transparent parts are drawn over white");
  dialogs_.messages.clear();
  commands_.openFile(pathOf("opaque.png"));
  EXPECT_EQ(toolkit_.status, "");
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(OpenTestReset, OpenFileOfNoPictureSaysWhyAndChangesNothing) {
  const std::string path = writeSmall();
  openThroughDialog(path);
  writeFile(pathOf("notes.txt"), std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
  commands_.openFile(pathOf("notes.txt"));

  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text,
            "Zelvane cannot open notes.txt: it is not a picture Zelvane reads (BMP, JPEG, PNG, GIF, WebP, TIFF, HEIC, "
            "AVIF, JPEG XL).");
  EXPECT_EQ(pixelsOr(state_.opened), small_);
  EXPECT_EQ(toolkit_.texts[PathField], path);
}

TEST_F(OpenTestReset, JpegPicturesOpenToo) {
  JpegRecipe recipe;
  recipe.width = small_.width;
  recipe.height = small_.height;
  recipe.quality = 90;
  writeFile(pathOf("photo.jpeg"), makeJpeg(recipe, rgbBytesOf(small_)));

  openThroughDialog(pathOf("photo.jpeg"));

  ASSERT_TRUE(state_.opened.has_value());
  EXPECT_EQ(state_.opened->size(), (PictureSize{small_.width, small_.height}));
  EXPECT_NE(state_.opened->file(), nullptr) << "a JPEG stored upright is held as its file";
  // It fits the box: the preview is the whole picture at its own size.
  const Result<Picture> whole = loadPictureFile(pathOf("photo.jpeg"));
  ASSERT_TRUE(whole.ok());
  EXPECT_EQ(pixelsOr(state_.preview), pixelsOf(*whole));
  expectPreviewShown();
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(OpenTestReset, CancelledOpenChangesNothingAndForgetsTheFolder) {
  const std::string path = writeSmall();
  openThroughDialog(path);
  const Picture preview = *state_.preview;
  const int shownBefore = toolkit_.count({RecordingToolkit::Call::SetImage, PreviewView});

  openThroughDialog(std::nullopt);

  expectMessages({"The requester was canceled."});
  EXPECT_EQ(state_.openPath, "");
  EXPECT_TRUE(state_.preview->sharesPixelsWith(preview));
  EXPECT_EQ(pixelsOr(state_.opened), small_);
  EXPECT_EQ(toolkit_.texts[PathField], path);
  EXPECT_EQ(toolkit_.count({RecordingToolkit::Call::SetImage, PreviewView}), shownBefore);

  openThroughDialog(std::nullopt);
  EXPECT_EQ(dialogs_.requests.back().startFolder, "");
  EXPECT_EQ(dialogs_.requests.back().proposedName, "");
}

// Every way an open can fail names the file and the reason in an error box
// and leaves the picture, the preview and the path field as they were; only
// the next open dialog starts from the name chosen.
TEST_F(OpenTestReset, AnOpenThatFailsSaysWhyAndChangesNothing) {
  struct Case {
    const char* label;
    std::function<std::string()> make;  // gives the path the dialog answers
    std::string name;                   // as the message names it
    std::string reason;
  };
  const std::string notAPicture = "it is not a picture Zelvane reads (" + Readers::names() + ")";
  const std::string longName = std::string(300, 'n') + ".bmp";
  const Case cases[] = {
      {"a text file",
       [&] {
         writeText(pathOf("notes.jpg"), "shopping list: milk, eggs\n");
         return pathOf("notes.jpg");
       },
       "notes.jpg", notAPicture},
      {"an empty file",
       [&] {
         writeText(pathOf("empty.bmp"), "");
         return pathOf("empty.bmp");
       },
       "empty.bmp", notAPicture},
      {"a missing file", [&] { return pathOf("not-there.jpg"); }, "not-there.jpg", "no such file or directory"},
      {"a name in a missing folder", [&] { return pathOf("no-folder/photo.bmp"); }, "photo.bmp",
       "no such file or directory"},
      {"a name under a file",
       [&] {
         writeText(pathOf("plain"), "x");
         return pathOf("plain/photo.bmp");
       },
       "photo.bmp", "not a directory"},
      {"a name too long for the system", [&] { return pathOf(longName); }, longName, "file name too long"},
      {"a folder",
       [&] {
         std::filesystem::create_directory(pathOf("album.bmp"));
         return pathOf("album.bmp");
       },
       "album.bmp", "it is a folder"},
      {"a folder given with a slash",
       [&] {
         std::filesystem::create_directory(pathOf("album"));
         return pathOf("album/");
       },
       "album", "it is a folder"},
      {"a FIFO",
       [&] {
         EXPECT_EQ(::mkfifo(pathOf("pipe.bmp").c_str(), 0600), 0);
         return pathOf("pipe.bmp");
       },
       "pipe.bmp", "it is not a file"},
      {"a device", [] { return std::string("/dev/null"); }, "null", "it is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    openThroughDialog(writeSmall());
    toolkit_.tickAllClassesBut({KeepRed});
    commands_.test();
    const Picture opened = *state_.opened->whole();
    const Picture tested = *state_.preview;
    ASSERT_NE(pixelsOf(tested), small_);
    const std::string path = c.make();
    const int imagesBefore = toolkit_.count({RecordingToolkit::Call::SetImage, PreviewView});
    const int textsBefore = toolkit_.count({RecordingToolkit::Call::SetText, PathField});
    dialogs_.messages.clear();

    openThroughDialog(path);

    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].title, "Zelvane");
    EXPECT_EQ(dialogs_.messages[0].text, "Zelvane cannot open " + c.name + ": " + c.reason + ".");
    EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Error);
    ASSERT_TRUE(state_.opened.has_value());
    EXPECT_TRUE(state_.opened->whole()->sharesPixelsWith(opened));
    ASSERT_TRUE(state_.preview.has_value());
    EXPECT_TRUE(state_.preview->sharesPixelsWith(tested));
    expectPreviewShown();
    EXPECT_EQ(toolkit_.count({RecordingToolkit::Call::SetImage, PreviewView}), imagesBefore);
    EXPECT_EQ(toolkit_.count({RecordingToolkit::Call::SetText, PathField}), textsBefore);
    EXPECT_EQ(toolkit_.texts[PathField], pathOf("small.bmp"));
    EXPECT_EQ(state_.openPath, path);

    // The earlier picture is still the one Reset shows and Test filters.
    commands_.reset();
    EXPECT_EQ(pixelsOr(state_.preview), small_);
    toolkit_.tickAllClassesBut({KeepGreen});
    commands_.test();
    EXPECT_EQ(pixelsOr(state_.preview), filtered(small_, keepAllBut({ColorClass::Green})));
  }
}

// A damaged file opens with what it holds, shown first, and then the user is
// told what is wrong with it.
TEST_F(OpenTestReset, ADamagedFileOpensAndThenSaysWhatIsMissing) {
  const Pixels pixels = blockPixels(96, 64);
  JpegRecipe recipe;
  recipe.width = pixels.width;
  recipe.height = pixels.height;
  const Bytes jpeg = makeJpeg(recipe, rgbBytesOf(pixels));
  recipe.progressive = true;
  const Bytes progressive = makeJpeg(recipe, rgbBytesOf(pixels));
  // Three stray bytes before the second marker, after SOI and APP0's 18.
  Bytes strayBytes = jpeg;
  strayBytes.insert(strayBytes.begin() + 20, {0x12, 0x34, 0x56});
  const Bytes bmp = bmpFileOf(rgbBytesOf(pixels).data(), pixels.width, pixels.height);
  struct Case {
    const char* name;
    Bytes bytes;
    std::string damage;  // the start of what the message says
  };
  const Case cases[] = {
      {"cut.jpg", cutInScan(jpeg), "its data ends before the picture does (libjpeg: Premature end of JPEG file)"},
      {"cut-progressive.jpg", cutInScan(progressive),
       "its data ends before the picture does (libjpeg: Premature end of JPEG file)"},
      {"stray.jpg", strayBytes, "parts of its data are corrupt (libjpeg: Corrupt JPEG data: 3 extraneous bytes"},
      // 54 header bytes, then 20 rows of 96 * 3 bytes and a few more.
      {"cut.bmp", Bytes(bmp.begin(), bmp.begin() + 54 + 20 * 288 + 100),
       "its data ends after 20 of 64 rows; the rest is gray"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(pathOf(c.name), c.bytes);
    dialogs_.messages.clear();
    openThroughDialog(pathOf(c.name));
    ASSERT_TRUE(state_.opened.has_value()) << (dialogs_.messages.empty() ? "" : dialogs_.messages[0].text);
    EXPECT_EQ(state_.opened->size(), (PictureSize{pixels.width, pixels.height}));
    expectPreviewShown();
    EXPECT_EQ(toolkit_.texts[PathField], pathOf(c.name));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].title, "Zelvane");
    const std::string start = "Zelvane opened " + std::string(c.name) + ", but the file is damaged: " + c.damage;
    EXPECT_EQ(dialogs_.messages[0].text.rfind(start, 0), 0u) << dialogs_.messages[0].text;
    EXPECT_EQ(dialogs_.messages[0].text.back(), '.');
    EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Warning);
  }
  // The rows a cut BMP holds are its own; the rest is gray.
  const Pixels opened = pixelsOr(state_.opened);
  EXPECT_EQ(opened.at(5, 63), pixels.at(5, 63));  // stored bottom row first
  EXPECT_EQ(opened.at(5, 0), makeColor(128, 128, 128));

  // A sound file says nothing.
  writeFile(pathOf("whole.jpg"), jpeg);
  dialogs_.messages.clear();
  openThroughDialog(pathOf("whole.jpg"));
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(OpenTestReset, AnUnreadableFileSaysPermissionDenied) {
  writeSmall("locked.bmp");
  ASSERT_EQ(::chmod(pathOf("locked.bmp").c_str(), 0), 0);
  auto openAndCheck = [&] {
    openThroughDialog(pathOf("locked.bmp"));
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].text, "Zelvane cannot open locked.bmp: permission denied.");
    EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Error);
    EXPECT_FALSE(state_.opened.has_value());
  };
  if (::geteuid() != 0) {
    openAndCheck();
    return;
  }
  // Root reads a file whatever its mode: the open is made by a child process
  // that has given up root for the user nobody.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    openAndCheck();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the open as user nobody failed its checks (3: could not become nobody)";
}

TEST_F(OpenTestReset, AFailedOpenWithNoEarlierPictureShowsNothing) {
  openThroughDialog(pathOf("not-there.bmp"));

  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "Zelvane cannot open not-there.bmp: no such file or directory.");
  EXPECT_FALSE(state_.opened.has_value());
  EXPECT_FALSE(state_.preview.has_value());
  EXPECT_EQ(shownPreview(), nullptr);
  EXPECT_EQ(toolkit_.count({RecordingToolkit::Call::SetImage, PreviewView}), 0);
  EXPECT_EQ(toolkit_.count({RecordingToolkit::Call::SetText, PathField}), 0);
  EXPECT_EQ(state_.openPath, pathOf("not-there.bmp"));
}

TEST_F(OpenTestReset, TestWithoutPreviewOpensTheDialog) {
  dialogs_.answers.push_back(std::nullopt);
  commands_.test();
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  EXPECT_EQ(dialogs_.requests[0].title, "SELECT IMAGE");
  expectMessages({"The requester was canceled."});
  EXPECT_FALSE(state_.preview.has_value());

  // Answered, it opens the picture unfiltered, whatever the boxes say.
  dialogs_.answers.push_back(writeSmall());
  toolkit_.tickOnly({});
  commands_.test();
  EXPECT_EQ(pixelsOr(state_.preview), small_);
  expectPreviewShown();
  EXPECT_EQ(toolkit_.texts[PathField], pathOf("small.bmp"));
}

// Each Test filters a fresh copy of the unfiltered preview: after two Tests
// the preview is what one Test with the second settings alone shows, and what
// Save would write. Tests that added up would leave the first Test's grays.
TEST_F(OpenTestReset, TestFiltersAFreshCopyOfTheUnfilteredPreviewEveryTime) {
  struct Case {
    const char* name;
    std::vector<ControlId> first, second;
  };
  const Case cases[] = {
      // Red and orange kept, then blue as well: the blue blocks come back.
      {"a class ticked more", {KeepRed, KeepOrange}, {KeepRed, KeepOrange, KeepBlue}},
      {"every class kept after none", {}, {KeepRed, KeepOrange, KeepYellow, KeepGreen, KeepCyan, KeepBlue, KeepViolet}},
      {"other classes", {KeepGreen, KeepCyan}, {KeepYellow, KeepViolet}},
  };
  const Pixels wide = blockPixels(800, 600);  // shrunk to fit, so not shared with the opened picture
  writeBmpFile(pathOf("small.bmp"), small_);
  writeBmpFile(pathOf("wide.bmp"), wide);
  for (const char* file : {"small.bmp", "wide.bmp"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + ": " + c.name);
      openThroughDialog(pathOf(file));
      const Pixels unfiltered = pixelsOr(state_.preview);

      toolkit_.tickOnly(c.first);
      commands_.test();
      const Pixels afterFirst = pixelsOr(state_.preview);
      toolkit_.tickOnly(c.second);
      commands_.test();
      const Pixels afterSecond = pixelsOr(state_.preview);
      expectPreviewShown();
      EXPECT_EQ(shownPixels(), afterSecond);

      // One Test with the second settings alone, after a fresh open.
      openThroughDialog(pathOf(file));
      commands_.test();
      EXPECT_EQ(afterSecond, pixelsOr(state_.preview));
      EXPECT_EQ(afterSecond, filtered(unfiltered, window_.tickedFilter()));
      EXPECT_NE(afterFirst, afterSecond);
      // Neither Test changed the opened picture.
      EXPECT_EQ(pixelsOr(state_.opened), std::string(file) == "small.bmp" ? small_ : wide);
      // Reset shows the unfiltered preview again.
      commands_.reset();
      EXPECT_EQ(pixelsOr(state_.preview), unfiltered);
      expectPreviewShown();
    }
  }
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(OpenTestReset, TestReadsEveryClassBoxAndTheCorrectionBand) {
  openThroughDialog(writeSmall());
  state_.hueBand = {203, 243};
  toolkit_.tickOnly({KeepOrange, KeepGreen, KeepViolet, CorrectionCheck});

  commands_.test();

  FilterSettings expected;
  expected.keep[static_cast<int>(ColorClass::Orange)] = true;
  expected.keep[static_cast<int>(ColorClass::Green)] = true;
  expected.keep[static_cast<int>(ColorClass::Violet)] = true;
  expected.correction = true;
  expected.band = {203, 243};
  EXPECT_EQ(pixelsOr(state_.preview), filtered(small_, expected));
}

TEST_F(OpenTestReset, ResetRestoresTheUnfilteredPreview) {
  writeBmpFile(pathOf("wide.bmp"), blockPixels(800, 600));
  openThroughDialog(pathOf("wide.bmp"));
  const Pixels fitted = pixelsOr(state_.preview);
  toolkit_.tickOnly({});
  commands_.test();
  ASSERT_NE(pixelsOr(state_.preview), fitted);

  commands_.reset();

  EXPECT_EQ(pixelsOr(state_.preview), fitted);
  expectPreviewShown();
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(OpenTestReset, ResetBeforeAnyPictureChangesNothing) {
  commands_.reset();
  EXPECT_FALSE(state_.opened.has_value());
  EXPECT_FALSE(state_.preview.has_value());
  EXPECT_EQ(shownPreview(), nullptr);
  EXPECT_TRUE(dialogs_.requests.empty());
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(OpenTestReset, APathOf300CharactersOpens) {
  std::filesystem::path deep = folder_.path();
  while (deep.string().size() + 61 < 300 - 30) deep /= std::string(60, 'd');
  std::filesystem::create_directories(deep);
  std::string name = "small.bmp";
  name.insert(0, 300 - (deep.string().size() + 1) - name.size(), 'p');
  const std::string path = (deep / name).string();
  ASSERT_EQ(path.size(), 300u);
  writeBmpFile(path, small_);

  openThroughDialog(path);

  EXPECT_EQ(pixelsOr(state_.opened), small_);
  EXPECT_EQ(toolkit_.texts[PathField], path);
  EXPECT_TRUE(dialogs_.messages.empty());
  // The next dialog starts in that folder with that name.
  openThroughDialog(std::nullopt);
  EXPECT_EQ(dialogs_.requests.back().startFolder, deep.string());
  EXPECT_EQ(dialogs_.requests.back().proposedName, name);
}

}  // namespace
}  // namespace zelvane
