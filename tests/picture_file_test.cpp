// Opening picture files: the format is known by the content, and every
// refusal says what kind it is and why.
#include "formats/picture_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "support/bmp_writer.h"
#include "support/jpeg_fixtures.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

// A 2 x 1 BMP: red, blue.
const std::uint8_t kRedBlue[] = {255, 0, 0, 0, 0, 255};
// kRedBlue is RGB per pixel, the order row(0) is compared in below.
Bytes tinyBmp() { return bmpFileOf(kRedBlue, 2, 1); }

// Each name contradicts its content or has no extension, so only reading the bytes can pick the
// decoder.
TEST(PictureFile, ContentDecidesTheFormatNotTheName) {
  ScratchFolder folder;
  JpegRecipe recipe;
  recipe.width = 24;
  recipe.height = 8;
  writeFile(folder.file("really-a-bmp.jpg"), tinyBmp());
  // Flat samples of 120 let one middle pixel be checked within 2, since JPEG is lossy.
  writeFile(folder.file("really-a-jpeg.bmp"), makeJpeg(recipe, Bytes(24 * 8 * 3, 120)));
  writeFile(folder.file("no-extension"), tinyBmp());

  for (const char* name : {"really-a-bmp.jpg", "no-extension"}) {
    SCOPED_TRACE(name);
    const Result<Picture> bmp = loadPictureFile(folder.file(name));
    ASSERT_TRUE(bmp.ok()) << bmp.failure().reason;
    ASSERT_EQ(bmp->size(), (PictureSize{2, 1}));
    EXPECT_EQ(Bytes(bmp->row(0), bmp->row(0) + 6), Bytes(std::begin(kRedBlue), std::end(kRedBlue)));
  }
  const Result<Picture> jpeg = loadPictureFile(folder.file("really-a-jpeg.bmp"));
  ASSERT_TRUE(jpeg.ok()) << jpeg.failure().reason;
  EXPECT_EQ(jpeg->size(), (PictureSize{24, 8}));
  EXPECT_NEAR(jpeg->row(4)[12 * 3], 120, 2);
}

// The value is stored little-endian into a copy. 40000 = 0x9C40 gives 0x40, 0x9C, 0, 0. At offset
// 22, where a BMP info header keeps the height, a 2-wide picture 40000 rows high is refused as
// TooLarge.
Bytes with32(Bytes b, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + i] = (value >> (8 * i)) & 255;
  return b;
}

// What the user is told when a file does not open: the kind of refusal, and
// the system's own words when the system refused.
TEST(PictureFile, EveryRefusalSaysItsKindAndWhy) {
  // Each fixture changes one thing about a loadable base: a 12-byte OS/2 header, three bytes cut
  // off a BMP, a JPEG with two components, and only the first 20 bytes of a JPEG.
  ScratchFolder folder;
  BmpLayout os2;  // the 12-byte OS/2 header
  os2.headerSize = 12;
  os2.width = os2.height = 4;
  os2.pixels = Bytes(48, 7);
  Bytes cut = tinyBmp();
  cut.resize(cut.size() - 3);
  JpegRecipe two;
  two.components = 2;
  two.input = two.stored = JCS_UNKNOWN;
  const Bytes baseline = makeJpeg(JpegRecipe{}, Bytes(16 * 16 * 3, 90));

  const struct {
    const char* name;
    std::optional<Bytes> content;  // written under the name when set
    FailureKind kind;
    std::string reason;  // "" when any reason will do
  } cases[] = {
      {"empty", Bytes{}, FailureKind::NotAPicture, ""},
      {"one byte", Bytes{'B'}, FailureKind::NotAPicture, ""},
      {"PNG", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}, FailureKind::NotAPicture, ""},
      {"GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, FailureKind::NotAPicture, ""},
      {"icon directory", Bytes{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0}, FailureKind::NotAPicture, ""},
      {"missing", std::nullopt, FailureKind::CannotRead, std::strerror(ENOENT)},
      {"picture.bmp/inside", std::nullopt, FailureKind::CannotRead, std::strerror(ENOTDIR)},
      {"folder", std::nullopt, FailureKind::CannotRead, "it is a folder"},
      {"huge.bmp", with32(tinyBmp(), 22, 40000), FailureKind::TooLarge, ""},
      {"os2.bmp", buildBmp(os2), FailureKind::UnsupportedLayout, ""},
      {"two-components.jpg", makeJpeg(two, Bytes(16 * 16 * 2, 90)), FailureKind::UnsupportedLayout, ""},
      {"cut.bmp", cut, FailureKind::Damaged, ""},
      {"header-only.jpg", Bytes(baseline.begin(), baseline.begin() + 20), FailureKind::Damaged, ""},
  };
  // picture.bmp is a file, so "picture.bmp/inside" fails with ENOTDIR. "folder" is a real
  // directory, which must be refused as such.
  writeFile(folder.file("picture.bmp"), tinyBmp());
  std::filesystem::create_directory(folder.file("folder"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    // Cases with no content write nothing; "missing", "picture.bmp/inside" and "folder" rely on
    // what was or was not created above.
    if (c.content) writeFile(path, *c.content);
    const Result<Picture> opened = loadPictureFile(path);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.failure().kind, c.kind) << opened.failure().reason;
    EXPECT_FALSE(opened.failure().reason.empty());
    if (!c.reason.empty()) {
      // Where a reason is given, it must be exactly the system's text from strerror or the folder
      // message.
      EXPECT_EQ(opened.failure().reason, c.reason);
    }
  }
  // An empty path is refused as unreadable with ENOENT's text, not as a non-picture.
  const Result<Picture> empty = loadPictureFile("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.failure().kind, FailureKind::CannotRead);
  EXPECT_EQ(empty.failure().reason, std::strerror(ENOENT));
  // The base file loads, so the cases built from it fail for what was changed in them.
  EXPECT_TRUE(loadPictureFile(folder.file("picture.bmp")).ok()) << "the base of the cases must load";
}

// A JPEG file is decoded as it is read rather than held whole first: it must
// give exactly what its bytes give in memory, whole or cut short, baseline or
// progressive, with its metadata.
TEST(PictureFile, JpegReadFromTheFileEqualsTheSameBytesInMemory) {
  ScratchFolder folder;
  Bytes samples(300 * 200 * 3);
  std::uint32_t seed = 11;
  // A fixed seed gives the same noise on each run, so any mismatch can be reproduced.
  for (auto& s : samples) s = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  for (bool progressive : {false, true}) {
    JpegRecipe recipe;
    recipe.width = 300;
    recipe.height = 200;
    recipe.quality = 85;
    recipe.progressive = progressive;
    recipe.iccProfile = Bytes(3000, 7);
    const Bytes whole = makeJpeg(recipe, samples);
    // The cut half must still open both ways, and the two results must be equal.
    const Bytes half(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    for (const Bytes* file : {&whole, &half}) {
      SCOPED_TRACE(std::string(progressive ? "progressive" : "baseline") + (file == &half ? ", cut" : ""));
      writeFile(folder.file("photo.jpg"), *file);
      const Result<Picture> fromFile = loadPictureFile(folder.file("photo.jpg"));
      const Result<Picture> inMemory = decodePicture(*file);
      ASSERT_TRUE(fromFile.ok()) << fromFile.failure().reason;
      ASSERT_TRUE(inMemory.ok()) << inMemory.failure().reason;
      ASSERT_EQ(fromFile->size(), inMemory->size());
      for (int y = 0; y < fromFile->height(); ++y)
        ASSERT_EQ(0, std::memcmp(fromFile->row(y), inMemory->row(y), fromFile->stride())) << "row " << y;
      ASSERT_NE(fromFile->metadata(), nullptr);
      // The 3000-byte profile must come through the file path too.
      EXPECT_EQ(fromFile->metadata()->icc, recipe.iccProfile);
    }
  }
}

}  // namespace
}  // namespace zelvane
