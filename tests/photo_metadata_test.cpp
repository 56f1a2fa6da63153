// Photos open upright by their EXIF orientation and keep EXIF, XMP and the ICC
// profile when saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "codec/exif_orientation.h"
#include "codec/jpeg_decoder.h"
#include "save/jpeg_encoder.h"
#include "support/exif_builder.h"
#include "support/jpeg_fixtures.h"
#include "support/jpeg_markers.h"
#include "support/scratch_folder.h"

namespace zelvane {
namespace {

// Not square, so that a turn shows; taller than the 32 rows a turned photo
// is decoded and placed in at a time, so that the last band is a part one.
constexpr int kWidth = 24, kHeight = 40;

// Every pixel different: red runs along x, green along y.
Bytes asymmetricSamples() {
  Bytes samples;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      samples.push_back(static_cast<std::uint8_t>(x * 10));
      samples.push_back(static_cast<std::uint8_t>(y * 15));
      samples.push_back(static_cast<std::uint8_t>(128));
    }
  return samples;
}

Bytes photoWithExif(const Bytes& exif) {
  JpegRecipe recipe;
  recipe.width = kWidth;
  recipe.height = kHeight;
  if (!exif.empty()) recipe.markers.push_back({JPEG_APP0 + 1, exif});
  return makeJpeg(recipe, asymmetricSamples());
}

// Where the upright picture's pixel (x, y) comes from in the stored one, for
// each orientation, written as EXIF describes it.
struct StoredPoint {
  int x, y;
};
StoredPoint storedPointOf(int orientation, int x, int y) {
  const int w = kWidth, h = kHeight;
  switch (orientation) {
    case 2: return {w - 1 - x, y};          // mirrored
    case 3: return {w - 1 - x, h - 1 - y};  // upside down
    case 4: return {x, h - 1 - y};          // upside down, mirrored
    case 5: return {y, x};                  // transposed
    case 6: return {y, h - 1 - x};          // to be turned a quarter clockwise
    case 7: return {w - 1 - y, h - 1 - x};  // transverse
    case 8: return {w - 1 - y, x};          // to be turned a quarter counter-clockwise
    default: return {x, y};
  }
}

Bytes segmentWith(const Bytes& file, const Bytes& name) {
  for (const JpegSegment& segment : parseJpeg(file).segments)
    if (segment.marker == 0xE1 && segment.body.size() >= name.size() &&
        std::equal(name.begin(), name.end(), segment.body.begin()))
      return segment.body;
  return {};
}

const Bytes kExifName = {'E', 'x', 'i', 'f', 0, 0};

TEST(PhotoOrientation, EachOrientationOpensUprightAndSavesAsUpright) {
  const struct Case {
    int orientation;
    bool bigEndian;
  } cases[] = {{1, false}, {2, false}, {3, true}, {4, false}, {5, true}, {6, false}, {6, true}, {7, false}, {8, true}};
  ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (c.bigEndian ? ", big-endian" : ""));
    ExifRecipe exif;
    exif.bigEndian = c.bigEndian;
    exif.orientation = static_cast<std::uint16_t>(c.orientation);
    const Bytes file = photoWithExif(buildExif(exif));
    const Bytes stored = decodeBare(file, JCS_RGB);

    const Result<Picture> opened = decodeJpeg(file);
    ASSERT_TRUE(opened.ok()) << opened.failure().reason;
    const bool turned = c.orientation >= 5;
    ASSERT_EQ(opened->width(), turned ? kHeight : kWidth);
    ASSERT_EQ(opened->height(), turned ? kWidth : kHeight);
    for (int y = 0; y < opened->height(); ++y)
      for (int x = 0; x < opened->width(); ++x) {
        const StoredPoint from = storedPointOf(c.orientation, x, y);
        const std::uint8_t* want = &stored[(static_cast<std::size_t>(from.y) * kWidth + from.x) * 3];
        const std::uint8_t* got = opened->row(y) + static_cast<std::size_t>(x) * 3;
        ASSERT_TRUE(std::equal(want, want + 3, got)) << "pixel " << x << ", " << y;
      }

    const std::string path = folder.file("upright.jpg");
    ASSERT_TRUE(writeJpegFile(path, *opened, 80, {}, ExistingName::Replace).ok());
    const Bytes saved = readFile(path);
    const Bytes savedExif = segmentWith(saved, kExifName);
    ASSERT_FALSE(savedExif.empty());
    EXPECT_EQ(exifOrientation(savedExif), 1);
    // Only the orientation changed.
    ExifRecipe upright = exif;
    upright.orientation = 1;
    EXPECT_EQ(savedExif, buildExif(upright));
    const Result<Picture> reopened = decodeJpeg(saved);
    ASSERT_TRUE(reopened.ok());
    EXPECT_EQ(reopened->size(), opened->size());
  }
}

TEST(PhotoOrientation, AMissingOrBrokenOrientationNeverStopsAPhoto) {
  ExifRecipe none;
  none.orientation.reset();
  ExifRecipe outOfRange;
  outOfRange.orientation = 9;
  Bytes truncated = buildExif(ExifRecipe{});
  truncated.resize(20);  // the directory is cut off
  Bytes badOrder = buildExif(ExifRecipe{});
  badOrder[6] = 'X';
  const struct Case {
    const char* name;
    Bytes exif;
  } cases[] = {
      {"no EXIF", {}},          {"no orientation entry", buildExif(none)}, {"orientation 9", buildExif(outOfRange)},
      {"cut short", truncated}, {"unknown byte order", badOrder},          {"only the name", kExifName}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = photoWithExif(c.exif);
    const Result<Picture> opened = decodeJpeg(file);
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(opened->width(), kWidth);
    EXPECT_EQ(opened->height(), kHeight);
    EXPECT_TRUE(std::equal(opened->row(0), opened->row(0) + opened->byteCount(), decodeBare(file, JCS_RGB).begin()));
  }
}

// An ICC profile larger than one segment (three chunks) and an EXIF date go
// from the opened file into the saved one, byte for byte.
TEST(PhotoMetadata, ProfileExifAndXmpAreKeptWhenSaved) {
  Bytes profile(150000);
  for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const std::string xmpText = "http://ns.adobe.com/xap/1.0/";
  Bytes xmp(xmpText.begin(), xmpText.end());
  xmp.push_back(0);
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  xmp.insert(xmp.end(), packet.begin(), packet.end());
  ExifRecipe exif;
  exif.dateTime = "2019:03:02 11:22:33";
  JpegRecipe recipe;
  recipe.width = kWidth;
  recipe.height = kHeight;
  recipe.markers = {{JPEG_APP0 + 1, buildExif(exif)}, {JPEG_APP0 + 1, xmp}};
  recipe.iccProfile = profile;
  const Bytes file = makeJpeg(recipe, asymmetricSamples());
  ASSERT_EQ(iccProfileOf(file), profile);

  const Result<Picture> opened = decodeJpeg(file);
  ASSERT_TRUE(opened.ok());
  ScratchFolder folder;
  const std::string path = folder.file("kept.jpg");
  ASSERT_TRUE(writeJpegFile(path, *opened, 80).ok());
  const Bytes saved = readFile(path);
  EXPECT_EQ(iccProfileOf(saved), profile);
  EXPECT_EQ(segmentWith(saved, kExifName), buildExif(exif));
  EXPECT_EQ(segmentWith(saved, Bytes(xmp.begin(), xmp.begin() + 29)), xmp);
  int chunks = 0;
  for (const JpegSegment& segment : parseJpeg(saved).segments) chunks += segment.marker == 0xE2;
  EXPECT_EQ(chunks, 3);
}

// A block no segment can hold is left out, and the file stays whole.
TEST(PhotoMetadata, ExifTooLargeForASegmentIsLeftOut) {
  Picture picture = decodeJpeg(photoWithExif({})).value();
  PhotoMetadata metadata;
  metadata.exif = buildExif(ExifRecipe{});
  metadata.exif.resize(70000, 0);
  picture.setMetadata(metadata);
  ScratchFolder folder;
  const std::string path = folder.file("big.jpg");
  ASSERT_TRUE(writeJpegFile(path, picture, 80).ok());
  const Bytes saved = readFile(path);
  EXPECT_TRUE(segmentWith(saved, kExifName).empty());
  const Result<Picture> reopened = decodeJpeg(saved);
  ASSERT_TRUE(reopened.ok());
  EXPECT_EQ(reopened->size(), picture.size());
}

}  // namespace
}  // namespace zelvane
