// The window holds a JPEG stored upright as its file's bytes, never as its
// raster: the preview averaged from the rows as they are decoded must be byte
// for byte the preview of the whole picture, and Save from the held bytes the
// batch's file and the whole picture's Save, whatever happens to the file on
// disk after it was opened. A photo stored sideways is held whole and matches
// as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/picture_opening.h"
#include "app/preview_fit.h"
#include "batch/batch_file.h"
#include "core/memory_pool.h"
#include "core/resample.h"
#include "support/command_fixture.h"
#include "support/jpeg_kinds.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

// The preview as it was made before files were held: the whole picture,
// resampled to its fitted size.
Picture wholePreview(const std::string& path, PictureSize box) {
  const Result<Picture> whole = loadPictureFile(path);
  EXPECT_TRUE(whole.ok()) << whole.failure().reason;
  if (!whole) return *Picture::make(1, 1, PixelFormat::Rgb);
  Result<Picture> fitted = resample(*whole, fittedPreviewSize(whole->size(), box));
  EXPECT_TRUE(fitted.ok());
  return std::move(fitted).value();
}

// The batch's file for the input, written alone.
Bytes batchFile(const std::string& input, const std::string& output, const FilterSettings& settings) {
  MemoryPool memory(std::uint64_t{4} << 30);
  SpareCores cores(2);
  const Readers readers;
  BatchOptions options;
  options.filter = settings;
  options.overwrite = true;
  const FileOutcome outcome = filterFile(input, output, options, readers, memory, cores, {});
  EXPECT_EQ(outcome.status, FileStatus::Written) << outcome.message;
  return readFile(output);
}

Bytes savedFrom(const OpenedPicture& opened, const std::string& output, const FilterSettings& settings, int cores) {
  std::filesystem::remove(output);
  SpareCores spare(cores);
  const Outcome saved = writeFilteredPicture(output, opened, settings, &spare);
  EXPECT_TRUE(saved.ok()) << saved.failure().reason;
  return readFile(output);
}

// Boxes that shrink the 1030 x 203 photos of the table (the width touches,
// then the height) and one they fit already.
constexpr PictureSize kBoxes[] = {kPreviewBox, {1000, 40}, {1100, 300}};

TEST(HeldPhoto, ThePreviewFromTheRowsIsThePreviewOfTheWholePicture) {
  ScratchFolder folder;
  const Readers readers;
  for (const StreamCase& c : streamCases()) {
    const std::string input = folder.file("in.jpg");
    writeFile(input, fileOf(c));
    for (const PictureSize box : kBoxes) {
      SCOPED_TRACE(std::string(c.name) + ", box " + std::to_string(box.width) + " x " + std::to_string(box.height));
      const Result<OpenedWithPreview> opened = openPicture(input, readers, box);
      ASSERT_TRUE(opened.ok()) << opened.failure().reason;
      ASSERT_NE(opened->picture.file(), nullptr) << "held as its file";
      EXPECT_EQ(opened->picture.size(), (PictureSize{c.recipe.width, c.recipe.height}));
      ASSERT_TRUE(opened->fitted.has_value());
      const Picture expected = wholePreview(input, box);
      EXPECT_EQ(opened->fitted->size(), expected.size());
      EXPECT_EQ(pixelsOf(*opened->fitted), pixelsOf(expected));
      // A file cut short says so as the whole picture's reader does.
      const Result<Picture> whole = loadPictureFile(input);
      ASSERT_TRUE(whole.ok());
      const std::string damage = whole->readNotes() ? whole->readNotes()->damage : "";
      EXPECT_EQ(c.cutShort, !damage.empty());
      EXPECT_EQ(opened->picture.readNotes() ? opened->picture.readNotes()->damage : "", damage);
    }
  }
}

TEST(HeldPhoto, SaveFromTheHeldFileIsTheBatchsFileAndTheWholePicturesSave) {
  ScratchFolder folder;
  const Readers readers;
  for (const StreamCase& c : streamCases()) {
    const std::string input = folder.file("in.jpg");
    writeFile(input, fileOf(c));
    const Result<OpenedWithPreview> opened = openPicture(input, readers, kPreviewBox);
    ASSERT_TRUE(opened.ok()) << c.name << ": " << opened.failure().reason;
    ASSERT_NE(opened->picture.file(), nullptr) << c.name;
    const FilterSettings settings = pickSettings();
    const Bytes whole = savedWhole(input, folder.file("whole.jpg"), settings);
    ASSERT_FALSE(whole.empty()) << c.name;
    EXPECT_EQ(batchFile(input, folder.file("batch.jpg"), settings), whole) << c.name;
    // Rows decoded on a second core, and in turn on the window's own.
    for (const int cores : {2, 1}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(cores) + " cores");
      EXPECT_EQ(savedFrom(opened->picture, folder.file("held.jpg"), settings, cores), whole);
    }
  }
}

// What the file on disk becomes after the photo was opened, and before Save.
struct DiskChange {
  const char* what;
  std::function<void(const std::string& path, const Bytes& other)> apply;
};

TEST(HeldPhoto, AFileChangedOnDiskAfterOpenStillSavesWhatWasOpened) {
  const StreamCase c = streamCases().front();
  StreamCase otherCase = c;
  otherCase.recipe.quality = 40;
  otherCase.recipe.progressive = true;
  const Bytes original = fileOf(c), other = fileOf(otherCase);
  const DiskChange changes[] = {
      {"deleted", [](const std::string& path, const Bytes&) { std::filesystem::remove(path); }},
      {"cut short", [](const std::string& path, const Bytes&) { std::filesystem::resize_file(path, 100); }},
      {"rewritten in place",
       [](const std::string& path, const Bytes& bytes) {
         // Through the same inode, as an editor that saves in place.
         std::FILE* file = std::fopen(path.c_str(), "r+b");
         ASSERT_NE(file, nullptr);
         ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
         ASSERT_EQ(std::fclose(file), 0);
         std::filesystem::resize_file(path, bytes.size());
       }},
      {"replaced by another file",
       [](const std::string& path, const Bytes& bytes) {
         writeFile(path + ".new", bytes);
         std::filesystem::rename(path + ".new", path);
       }},
  };
  ScratchFolder folder;
  const Readers readers;
  const FilterSettings settings = pickSettings();
  writeFile(folder.file("original.jpg"), original);
  const Bytes expected = savedWhole(folder.file("original.jpg"), folder.file("expected.jpg"), settings);
  ASSERT_FALSE(expected.empty());
  for (const DiskChange& change : changes) {
    SCOPED_TRACE(change.what);
    const std::string input = folder.file("photo.jpg");
    writeFile(input, original);
    const Result<OpenedWithPreview> opened = openPicture(input, readers, kPreviewBox);
    ASSERT_TRUE(opened.ok());
    change.apply(input, other);
    EXPECT_EQ(savedFrom(opened->picture, folder.file("saved.jpg"), settings, 2), expected);
    EXPECT_EQ(pixelsOf(*fittedPreview(opened->picture, {200, 100})),
              pixelsOf(wholePreview(folder.file("original.jpg"), {200, 100})))
        << "a preview fitted again comes from the bytes opened";
  }
}

TEST(HeldPhoto, SidewaysPhotosAreHeldWholeAndStillMatch) {
  ScratchFolder folder;
  const Readers readers;
  for (const int orientation : {3, 6, 8}) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    ExifRecipe exif;
    exif.orientation = static_cast<std::uint16_t>(orientation);
    StreamCase c = streamCases().front();
    c.exif = buildExif(exif);
    const std::string input = folder.file("sideways.jpg");
    writeFile(input, fileOf(c));
    const Result<OpenedWithPreview> opened = openPicture(input, readers, kPreviewBox);
    ASSERT_TRUE(opened.ok()) << opened.failure().reason;
    ASSERT_NE(opened->picture.whole(), nullptr) << "turned upright whole";
    const Picture expected = wholePreview(input, kPreviewBox);
    ASSERT_TRUE(opened->fitted.has_value());
    EXPECT_EQ(pixelsOf(*opened->fitted), pixelsOf(expected));
    const Bytes whole = savedWhole(input, folder.file("whole.jpg"), pickSettings());
    EXPECT_EQ(savedFrom(opened->picture, folder.file("saved.jpg"), pickSettings(), 2), whole);
    EXPECT_EQ(batchFile(input, folder.file("batch.jpg"), pickSettings()), whole);
  }
}

// Through the commands: the photo is read on a thread of its own, the
// window waiting for it while it draws; Test, Reset and Save then behave as
// for a picture held whole.
class HeldPhotoCommands : public CommandTest {};

TEST_F(HeldPhotoCommands, OpenTestResetAndSaveOfAHeldPhoto) {
  const StreamCase c = streamCases().front();
  writeFile(pathOf("photo.jpg"), fileOf(c));
  openThroughDialog(pathOf("photo.jpg"));
  ASSERT_TRUE(dialogs_.messages.empty()) << dialogs_.messages[0].text;
  EXPECT_EQ(toolkit_.workWaitedFor, 1) << "read while the window draws";
  ASSERT_TRUE(state_.opened.has_value());
  ASSERT_NE(state_.opened->file(), nullptr);
  const Picture unfiltered = wholePreview(pathOf("photo.jpg"), state_.previewBox);
  ASSERT_NE(shownPreview(), nullptr);
  EXPECT_EQ(pixelsOf(*shownPreview()), pixelsOf(unfiltered));

  toolkit_.tickOnly({KeepRed});
  commands_.test();
  Picture tested = unfiltered;
  FilterSettings settings = window_.tickedFilter();
  applyFilter(tested, settings);
  EXPECT_EQ(pixelsOf(*shownPreview()), pixelsOf(tested));
  commands_.reset();
  EXPECT_EQ(pixelsOf(*shownPreview()), pixelsOf(unfiltered));

  // The file goes; Save writes what was opened, as the batch writes it.
  const Bytes expected = batchFile(pathOf("photo.jpg"), pathOf("batch.jpg"), settings);
  std::filesystem::remove(pathOf("photo.jpg"));
  saveThroughDialog(pathOf("saved.jpg"));
  EXPECT_TRUE(dialogs_.messages.empty()) << dialogs_.messages[0].text;
  EXPECT_EQ(readFile(pathOf("saved.jpg")), expected);
}

}  // namespace
}  // namespace zelvane
