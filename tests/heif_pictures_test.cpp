// HEIC and AVIF files made by heif-enc and libheif's encoder in the test,
// read through the HEIF module as the program reads them: pixels equal to
// libheif's own decode (to the source for lossless AVIF), upright, with their
// metadata in the saved JPEG; hostile and broken files, and a missing module.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codec/exif_orientation.h"
#include "formats/picture_file.h"
#include "save/filtered_save.h"
#include "support/exif_builder.h"
#include "support/heif_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/jpeg_markers.h"
#include "support/pictures.h"

namespace zelvane {
namespace {

// sizeof counts the trailing NUL, which the XMP segment's name carries, so startsWith compares 29
// bytes.
constexpr char kXmpName[] = "http://ns.adobe.com/xap/1.0/";  // with its NUL

// Copies stride bytes from each row, padding included, so the picture and the reference are
// compared as full rows.
Bytes samplesOf(const Picture& picture) {
  Bytes samples;
  for (int y = 0; y < picture.height(); ++y)
    samples.insert(samples.end(), picture.row(y), picture.row(y) + picture.stride());
  return samples;
}

bool contains(const Bytes& block, const std::string& text) {
  return std::search(block.begin(), block.end(), text.begin(), text.end()) != block.end();
}

// Returns false when the block is shorter than the prefix, as for absent metadata.
bool startsWith(const Bytes& block, const char* prefix, std::size_t length) {
  return block.size() >= length && std::equal(prefix, prefix + length, block.begin());
}

// The body of the first APP1 segment of a JPEG that starts with `name`.
Bytes app1Starting(const Bytes& jpeg, const char* name, std::size_t length) {
  // 0xE1 is the APP1 marker. The first matching segment is taken, and an empty body comes back
  // when none matches, so later checks fail plainly.
  for (const JpegSegment& segment : parseJpeg(jpeg).segments)
    if (segment.marker == 0xE1 && startsWith(segment.body, name, length)) return segment.body;
  return {};
}

// Each test gets its own scratch folder, and readers_ looks for the decoding modules in
// ZELVANE_MODULE_DIR.
class HeifPicturesTest : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
  const Readers readers_{{ZELVANE_MODULE_DIR}};

  // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the encoder.
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kHeifEnc)) << "scripts/setup installs libheif-examples"; }

  // Loads through a file on disk, as the program does; a second call with the same name overwrites
  // the first file.
  Result<Picture> load(const Bytes& file, const std::string& name = "picture.heic") {
    writeFile(scratch_.file(name), file);
    return loadPictureFile(scratch_.file(name), readers_);
  }
};

// One encoding to test: a name for traces, the PNG source to encode and heif-enc's options. The
// source's third field is 8 with the 8-bit options and 16 with the 10- and 12-bit ones.
struct KindCase {
  const char* name;
  HeifSource source;
  const char* options;
};

// -A makes heif-enc write AVIF instead of HEIC, -b sets the bit depth and -q the quality.
const KindCase kKinds[] = {
    {"HEIC 8-bit", {24, 16, 8, false}, "-q 90"},
    {"HEIC 8-bit with alpha", {24, 16, 8, true}, "-q 90"},
    {"HEIC 10-bit", {24, 16, 16, false}, "-b 10 -q 90"},
    {"HEIC 10-bit with alpha", {24, 16, 16, true}, "-b 10 -q 90"},
    {"AVIF 8-bit", {24, 16, 8, false}, "-A -q 90"},
    {"AVIF 8-bit with alpha", {24, 16, 8, true}, "-A -q 90"},
    // aom 3.6 writes 10 bits only in 4:2:2, and an alpha plane not in 10 bits.
    {"AVIF 10-bit", {24, 16, 16, false}, "-A -b 10 -q 90 -p chroma=422"},
    {"AVIF 12-bit with alpha", {24, 16, 16, true}, "-A -b 12 -q 90"},
};

// For each kind: encode, check the reader chosen, load, and compare with libheif's own decode.
// Then check the metadata read, and that a filtered JPEG save keeps it.
TEST_F(HeifPicturesTest, EachKindReadsAsLibheifDecodesItAndSavesItsMetadata) {
  const Bytes icc = testIccProfile();
  for (const KindCase& c : kKinds) {
    SCOPED_TRACE(c.name);
    const Bytes file = heifEncode(heifSourcePng(c.source), c.options, scratch_);
    ASSERT_FALSE(file.empty()) << "heif-enc " << c.options;
    // taker picks the reader from the file's bytes alone; either HEIF name is accepted for every
    // kind.
    const ReaderRow* reader = Readers::taker(file);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->name == std::string("HEIC") || reader->name == std::string("AVIF")) << reader->name;
    const Result<Picture> picture = load(file);
    ASSERT_TRUE(picture.ok()) << picture.failure().reason;

    // The EXIF orientation 6 is not applied: libheif's transforms alone turn it.
    EXPECT_EQ(picture->size(), (PictureSize{c.source.width, c.source.height}));
    EXPECT_EQ(picture->hasAlpha(), c.source.alpha);
    const HeifReference reference = libheifDecode(file);
    ASSERT_EQ(reference.width, c.source.width);
    // The comparison is byte for byte over every sample of every row, alpha included when present.
    EXPECT_TRUE(samplesOf(*picture) == reference.samples);

    ASSERT_NE(picture->metadata(), nullptr);
    const PhotoMetadata& metadata = *picture->metadata();
    EXPECT_TRUE(startsWith(metadata.exif, "Exif\0\0", 6));
    EXPECT_TRUE(contains(metadata.exif, kTestDate));
    // Orientation 1 means the kept EXIF will not make a viewer turn the already upright pixels
    // again.
    EXPECT_EQ(exifOrientation(metadata.exif), 1);
    EXPECT_TRUE(startsWith(metadata.xmp, kXmpName, sizeof kXmpName));
    EXPECT_TRUE(contains(metadata.xmp, kTestXmp));
    EXPECT_TRUE(metadata.icc == icc);

    const std::string saved = scratch_.file(std::string(c.name) + ".jpg");
    // The filter keeps every colour class but green. The saved JPEG must still carry the EXIF, XMP
    // and ICC read from the HEIF.
    ASSERT_TRUE(writeFilteredJpeg(saved, *picture, keepAllBut({ColorClass::Green})).ok());
    const Bytes jpeg = readFile(saved);
    const Bytes exif = app1Starting(jpeg, "Exif\0\0", 6);
    EXPECT_TRUE(contains(exif, kTestDate));
    EXPECT_EQ(exifOrientation(exif), 1);
    EXPECT_TRUE(contains(app1Starting(jpeg, kXmpName, sizeof kXmpName), kTestXmp));
    EXPECT_TRUE(iccProfileOf(jpeg) == icc);
  }
}

// Where pixel (x, y) of the picture as shown comes from in the stored one, for
// each EXIF orientation (the values libheif's encoder takes for irot/imir).
std::pair<int, int> storedPixel(int orientation, int x, int y, int width, int height) {
  // width and height are the stored picture's. E.g. orientation 6 with a stored 24 x 16 picture:
  // shown (0, 0) comes from stored (0, 15) and shown (15, 0) from stored (0, 0), so the picture is
  // turned a quarter clockwise.
  switch (orientation) {
    case 2: return {width - 1 - x, y};
    case 3: return {width - 1 - x, height - 1 - y};
    case 4: return {x, height - 1 - y};
    case 5: return {y, x};
    case 6: return {y, height - 1 - x};
    case 7: return {width - 1 - y, height - 1 - x};
    case 8: return {width - 1 - y, x};
    default: return {x, y};
  }
}

// Lossless AVIF gives the source's own pixels back, turned.
TEST_F(HeifPicturesTest, EachRotationAndMirroringIsTurnedUpright) {
  // Two sources, eight orientations and two encodings make 32 files, each decoded and compared.
  for (const HeifSource& source : {HeifSource{24, 16, 8, true}, HeifSource{24, 16, 8, false}})
    for (int orientation = 1; orientation <= 8; ++orientation) {
      // Orientations 5 to 8 swap the axes, so the shown picture is 16 x 24.
      const bool sideways = orientation >= 5;
      const PictureSize shown = sideways ? PictureSize{16, 24} : PictureSize{24, 16};
      for (const bool losslessAvif : {true, false}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation) + (losslessAvif ? ", lossless AVIF" : ", HEIC") +
                     (source.alpha ? ", with alpha" : ""));
        const Bytes file = heifWithOrientation(source, orientation, losslessAvif);
        ASSERT_FALSE(file.empty());
        const Result<Picture> picture = load(file);
        ASSERT_TRUE(picture.ok()) << picture.failure().reason;
        ASSERT_EQ(picture->size(), shown);
        EXPECT_TRUE(samplesOf(*picture) == libheifDecode(file).samples);
        // HEIC here is lossy, so its pixels are checked only against libheif; lossless AVIF must
        // also give back the source's samples.
        if (!losslessAvif) continue;
        Bytes expected;
        for (int y = 0; y < shown.height; ++y)
          for (int x = 0; x < shown.width; ++x) {
            const auto [sx, sy] = storedPixel(orientation, x, y, source.width, source.height);
            // Each sample is cast to a byte, the source being 8-bit.
            for (int c = 0; c < source.channels(); ++c)
              expected.push_back(static_cast<std::uint8_t>(source.sample(sx, sy, c)));
          }
        EXPECT_TRUE(samplesOf(*picture) == expected);
      }
    }
}

// The file with every ispe box (the size of an item: the picture, its tiles)
// claiming this size.
Bytes claimingSize(Bytes file, std::uint32_t width, std::uint32_t height) {
  // "ispe" is the box's type. It is followed by 4 bytes of version and flags, then the width at +8
  // and the height at +12, both big-endian. E.g. 60000 is 0x0000EA60, written as 00 00 EA 60.
  const char kIspe[] = "ispe";  // then version and flags, width, height
  bool found = false;
  // Every occurrence of the four bytes is rewritten, the picture's and each tile's, and the search
  // resumes one byte past each.
  for (auto at = file.begin(); (at = std::search(at, file.end(), kIspe, kIspe + 4)) != file.end(); ++at) {
    const std::size_t box = static_cast<std::size_t>(at - file.begin());
    // A match with fewer than 16 bytes after it cannot hold both sizes, and ends the search.
    if (box + 16 > file.size()) break;
    for (int i = 0; i < 4; ++i) {
      file[box + 8 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
      file[box + 12 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    found = true;
  }
  // An empty result, when no ispe was found, makes the case loop's ASSERT_FALSE stop the test.
  return found ? file : Bytes{};
}

TEST_F(HeifPicturesTest, HostileAndBrokenFilesEndWithTheirReason) {
  // A 64 x 48 picture: 32 x 24 claims less than its data, and the other sizes far more.
  const Bytes heic = heifEncode(heifSourcePng({64, 48, 8, false}), "-q 50", scratch_);
  ASSERT_FALSE(heic.empty());
  Bytes brokenBrand = heic;
  // The file opens with the ftyp box, 4 bytes of size and then its type, so byte 7 is the type's
  // last letter.
  brokenBrand[7] = 'q';  // "ftyq"
  struct Case {
    const char* name;
    Bytes file;
    FailureKind kind;
    const char* reason;
  };
  // The second case's sides pass libheif's own limit, so its refusal comes from the program's size
  // budget. The third asks for far fewer pixels but has far too few bytes for them.
  const Case cases[] = {
      {"claims 60000 x 60000", claimingSize(heic, 60000, 60000), FailureKind::TooLarge, "too large"},
      {"claims 20000 x 20000, sides within libheif's limit", claimingSize(heic, 20000, 20000), FailureKind::TooLarge,
       "too large"},
      {"claims 6000 x 6000 in a file of a few kilobytes", claimingSize(heic, 6000, 6000), FailureKind::TooLarge,
       "far too little data"},
      {"says 32 x 24 while its data is 64 x 48", claimingSize(heic, 32, 24), FailureKind::Damaged,
       "not of the size its header says"},
      {"cut short in its picture data", Bytes(heic.begin(), heic.end() - 200), FailureKind::Damaged, "cut short"},
      {"cut short in its boxes", Bytes(heic.begin(), heic.begin() + 200), FailureKind::Damaged, "cut short"},
      {"a broken ftyp box", brokenBrand, FailureKind::NotAPicture, "not a picture Zelvane reads ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    const Result<Picture> picture = load(c.file);
    ASSERT_FALSE(picture.ok());
    EXPECT_EQ(picture.failure().kind, c.kind);
    // Reasons are matched as substrings, so the full message may add detail around them.
    EXPECT_NE(picture.failure().reason.find(c.reason), std::string::npos) << picture.failure().reason;
  }
}

// HEIF puts a 4-byte offset to the TIFF header before the EXIF block; a
// broken offset drops the block, never the picture.
TEST_F(HeifPicturesTest, EachExifItemLayoutIsKeptOrDroppedWhole) {
  // A HEIF EXIF item is a 4-byte big-endian offset, then bytes in which the TIFF header starts
  // that many bytes on. Each case feeds one such item and states whether the EXIF survives.
  ExifRecipe recipe;
  recipe.orientation = 3;
  recipe.dateTime = kTestDate;
  const Bytes app1 = buildExif(recipe);  // "Exif\0\0" and the TIFF block
  // Drops the 6-byte "Exif\0\0" name, leaving the bare TIFF block.
  const Bytes tiff(app1.begin() + 6, app1.end());
  // E.g. offset 2 gives the bytes 00 00 00 02 before the body.
  auto item = [](std::uint32_t offset, const Bytes& body) {
    Bytes block{static_cast<std::uint8_t>(offset >> 24), static_cast<std::uint8_t>(offset >> 16),
                static_cast<std::uint8_t>(offset >> 8), static_cast<std::uint8_t>(offset)};
    block.insert(block.end(), body.begin(), body.end());
    return block;
  };
  Bytes padded{0xAA, 0xBB};
  padded.insert(padded.end(), tiff.begin(), tiff.end());
  struct Case {
    const char* name;
    Bytes item;
    bool kept;
  };
  // An offset to the last byte or beyond leaves no room for a TIFF header. The two bytes of the
  // last case are shorter than the offset field itself.
  const Case cases[] = {
      {"offset 0 to the TIFF header", item(0, tiff), true},
      {"offset over two bytes of padding", item(2, padded), true},
      {"the JPEG name before the header", item(0, app1), true},
      {"offset to the last byte", item(static_cast<std::uint32_t>(tiff.size() - 1), tiff), false},
      {"offset just past the end", item(static_cast<std::uint32_t>(tiff.size()), tiff), false},
      {"offset far past the end", item(0xFFFFFFF0u, tiff), false},
      {"no TIFF header", item(0, Bytes(40, 0x20)), false},
      {"shorter than its offset field", Bytes{0, 0}, false},
  };
  const HeifSource source{16, 12, 8, false};
  HeifBytes samples;
  // 16 x 12 x 3 = 576 samples are cast to bytes, so the values wrap after 255.
  for (int i = 0; i < source.width * source.height * 3; ++i) samples.push_back(static_cast<std::uint8_t>(i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = heifWithOrientation(source.width, source.height, false, samples, 1, false, 50, c.item);
    ASSERT_FALSE(file.empty());
    const Result<Picture> picture = load(file);
    ASSERT_TRUE(picture.ok()) << picture.failure().reason;
    // A picture without metadata counts as EXIF dropped.
    const Bytes exif = picture->metadata() ? picture->metadata()->exif : Bytes{};
    if (!c.kept) {
      EXPECT_TRUE(exif.empty());
      continue;
    }
    EXPECT_TRUE(startsWith(exif, "Exif\0\0", 6));
    EXPECT_TRUE(contains(exif, kTestDate));
    EXPECT_EQ(exifOrientation(exif), 1);  // was 3: set upright, never applied
    EXPECT_EQ(picture->size(), (PictureSize{source.width, source.height}));
  }
}

TEST_F(HeifPicturesTest, AFileLargerThanAnyPictureWithinTheBudgetIsRefusedUnread) {
  // The test uses a Readers of its own, so anyModuleOpen reports on this load alone.
  const Readers readers({ZELVANE_MODULE_DIR});
  const Bytes heic = heifEncode(heifSourcePng({24, 16, 8, false}), "-q 50", scratch_);
  writeFile(scratch_.file("huge.heic"), heic);
  // The file is extended with zeros to one byte past maxFileBytes, so its size alone explains the
  // refusal.
  std::filesystem::resize_file(scratch_.file("huge.heic"), DecodeBudget{}.maxFileBytes() + 1);  // sparse
  const Result<Picture> picture = loadPictureFile(scratch_.file("huge.heic"), readers);
  ASSERT_FALSE(picture.ok());
  EXPECT_EQ(picture.failure().kind, FailureKind::TooLarge);
  EXPECT_FALSE(readers.anyModuleOpen());  // nothing of it was decoded
}

TEST_F(HeifPicturesTest, AMissingModuleIsSaidWithWhereItWasLookedFor) {
  // The scratch folder holds no module, so loading must fail, and the message must name that
  // folder as the place searched.
  const Readers withoutModule({scratch_.path()});
  const Bytes heic = heifEncode(heifSourcePng({24, 16, 8, false}), "-q 50", scratch_);
  writeFile(scratch_.file("photo.heic"), heic);
  const Result<Picture> picture = loadPictureFile(scratch_.file("photo.heic"), withoutModule);
  ASSERT_FALSE(picture.ok());
  EXPECT_EQ(picture.failure().reason,
            "this installation cannot read HEIC and AVIF pictures: the module zelvane_heif.so is missing (not in " +
                scratch_.path() + ")");
  EXPECT_FALSE(withoutModule.anyModuleOpen());
}

}  // namespace
}  // namespace zelvane
