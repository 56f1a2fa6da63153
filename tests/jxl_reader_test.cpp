// JPEG XL files made by libjxl's encoder in the test, read through the JPEG
// XL module as the program reads them: pixels equal to djxl's decode (16-bit
// samples rounded to 8 as every reader rounds them), upright, with their
// metadata; a file cut short, a header claiming a huge picture, garbage.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "formats/picture_file.h"
#include "formats/readers.h"
#include "support/exif_builder.h"
#include "support/jxl_fixtures.h"

namespace zelvane {

constexpr char kXmpName[] = "http://ns.adobe.com/xap/1.0/";  // with its NUL
constexpr const char* kDate = "2024:05:06 07:08:09";
constexpr const char* kXmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";

// What one call writes on standard error, read from a file it is turned to.
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(::dup(2)) {
    std::fflush(stderr);
    ::dup2(::fileno(file_), 2);
  }
  ~StderrCapture() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    restore();
    std::string all;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) all += static_cast<char>(c);
    return all;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

bool contains(const JxlBytes& block, const std::string& text) {
  return std::search(block.begin(), block.end(), text.begin(), text.end()) != block.end();
}

bool startsWith(const JxlBytes& block, const char* prefix, std::size_t length) {
  return block.size() >= length && std::equal(prefix, prefix + length, block.begin());
}

// The TIFF part of an EXIF block with the date (its orientation says 1: the
// codestream's own is what counts).
JxlBytes exifTiff() {
  ExifRecipe recipe;
  recipe.dateTime = kDate;
  const JxlBytes app1 = buildExif(recipe);
  return {app1.begin() + 6, app1.end()};
}

class JxlReaderTest : public ::testing::Test {
 protected:
  ScratchFolder scratch_;
  const Readers readers_{{ZELVANE_MODULE_DIR}};

  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kDjxl)) << "scripts/setup installs libjxl-tools"; }

  Result<Picture> load(const JxlBytes& file, const std::string& name = "picture.jxl") {
    writeFile(scratch_.file(name), file);
    return loadPictureFile(scratch_.file(name), readers_);
  }
  const ReaderRow& row() const { return *Readers::taker(JxlBytes{0xFF, 0x0A}); }
};

// djxl's samples as ours: 8-bit as they are, deeper ones rounded to 8 bits.
JxlBytes eightBitSamples(const DjxlPicture& reference) {
  JxlBytes samples;
  const auto top = static_cast<std::uint32_t>(reference.maxValue);
  for (std::uint32_t v : reference.samples) samples.push_back(static_cast<std::uint8_t>((v * 255 + top / 2) / top));
  return samples;
}

JxlBytes samplesOf(const Picture& picture) {
  JxlBytes samples;
  for (int y = 0; y < picture.height(); ++y)
    samples.insert(samples.end(), picture.row(y), picture.row(y) + picture.stride());
  return samples;
}

// Where pixel (x, y) of the upright picture comes from in the stored one,
// for each orientation (the EXIF values, which JPEG XL shares).
std::pair<int, int> storedPixel(int orientation, int x, int y, int width, int height) {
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

struct KindCase {
  const char* name;
  JxlSource source;
  JxlRecipe recipe;
};

JxlRecipe coded(bool lossless, int orientation = 1) {
  JxlRecipe recipe;
  recipe.lossless = lossless;
  recipe.orientation = orientation;
  return recipe;
}
constexpr bool kLossless = true;
constexpr bool kLossy = false;

JxlRecipe withIcc(JxlRecipe recipe, const JxlBytes& icc) {
  recipe.icc = icc;
  return recipe;
}

JxlRecipe compressed(JxlRecipe recipe) {
  recipe.compressBoxes = true;
  return recipe;
}

JxlRecipe withMetadata(JxlRecipe recipe) {
  recipe.container = true;
  recipe.exifTiff = exifTiff();
  recipe.xmp = kXmp;
  return recipe;
}

TEST_F(JxlReaderTest, EachKindReadsAsDjxlDecodesIt) {
  const KindCase kinds[] = {
      {"lossy", {40, 24, 8, false}, coded(kLossy)},
      {"lossless", {40, 24, 8, false}, coded(kLossless)},
      {"lossy with alpha", {40, 24, 8, true}, coded(kLossy)},
      {"lossless with alpha", {40, 24, 8, true}, coded(kLossless)},
      {"lossless 16-bit", {40, 24, 16, false}, coded(kLossless)},
      {"lossy 16-bit", {40, 24, 16, false}, coded(kLossy)},
      {"lossless 16-bit with alpha", {40, 24, 16, true}, coded(kLossless)},
      {"lossless, orientation 6", {40, 24, 8, false}, coded(kLossless, 6)},
      {"lossy, orientation 5", {40, 24, 8, true}, coded(kLossy, 5)},
      {"lossless, orientation 3", {40, 24, 8, false}, coded(kLossless, 3)},
      {"lossless in a container with EXIF and XMP", {40, 24, 8, false}, withMetadata(coded(kLossless))},
      {"lossy with Brotli-compressed EXIF and XMP", {40, 24, 8, false}, compressed(withMetadata(coded(kLossy, 8)))},
  };
  for (const KindCase& c : kinds) {
    SCOPED_TRACE(c.name);
    const JxlBytes file = jxlEncode(c.source, c.recipe);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(Readers::taker(file), &row());

    const Result<PictureHeader> header = readers_.header(row(), file);
    ASSERT_TRUE(header.ok()) << header.failure().reason;
    EXPECT_EQ(header->size, (PictureSize{c.source.width, c.source.height}));
    EXPECT_EQ(header->alpha, c.source.alpha);
    EXPECT_EQ(header->bitsPerSample, c.source.depth);
    EXPECT_GT(header->peakBytes, std::uint64_t(c.source.width * c.source.height * c.source.channels()) + file.size());

    StderrCapture stderrText;
    const Result<Picture> picture = load(file);
    EXPECT_EQ(stderrText.text(), "");
    ASSERT_TRUE(picture.ok()) << picture.failure().reason;
    const bool turned = c.recipe.orientation >= 5;
    const PictureSize upright =
        turned ? PictureSize{c.source.height, c.source.width} : PictureSize{c.source.width, c.source.height};
    EXPECT_EQ(picture->size(), upright);
    EXPECT_EQ(picture->hasAlpha(), c.source.alpha);
    // Nothing to say, but that transparent parts (the sources' alpha is
    // not all opaque) are drawn over white when saved.
    if (c.source.alpha) {
      ASSERT_NE(picture->readNotes(), nullptr);
      EXPECT_EQ(picture->readNotes()->warnings, std::vector<std::string>{kDrawnOverWhite});
      EXPECT_EQ(picture->readNotes()->damage, "");
    } else {
      EXPECT_EQ(picture->readNotes(), nullptr);
    }

    if (c.recipe.lossless && c.source.depth == 8) {
      // The source's own pixels, turned as its orientation says.
      for (int y = 0; y < picture->height(); ++y)
        for (int x = 0; x < picture->width(); ++x) {
          const auto [sx, sy] = storedPixel(c.recipe.orientation, x, y, c.source.width, c.source.height);
          for (int k = 0; k < c.source.channels(); ++k)
            ASSERT_EQ(picture->row(y)[x * c.source.channels() + k], c.source.sample(sx, sy, k))
                << "at " << x << "," << y;
        }
    }
    const DjxlPicture reference = djxlDecode(file, c.source.alpha, scratch_);
    ASSERT_EQ(reference.channels, c.source.channels()) << "djxl failed";
    ASSERT_EQ(reference.maxValue, c.source.depth == 8 ? 255 : 65535);
    EXPECT_EQ((PictureSize{reference.width, reference.height}), picture->size());
    EXPECT_TRUE(samplesOf(*picture) == eightBitSamples(reference));

    const PhotoMetadata* metadata = picture->metadata();
    if (c.recipe.exifTiff.empty()) {
      EXPECT_EQ(metadata, nullptr) << "an sRGB file without boxes has no metadata to keep";
      continue;
    }
    ASSERT_NE(metadata, nullptr);
    EXPECT_TRUE(startsWith(metadata->exif, "Exif\0\0", 6));
    EXPECT_TRUE(contains(metadata->exif, kDate));
    EXPECT_TRUE(startsWith(metadata->xmp, kXmpName, sizeof kXmpName));
    EXPECT_TRUE(contains(metadata->xmp, kXmp));
  }
}

// A file that carries an ICC profile (here libjxl's own for Display P3)
// keeps it with its pixels: a lossless one as they are coded, a lossy one as
// libjxl renders them, the profile djxl gives for its decode.
TEST_F(JxlReaderTest, AnIccProfileIsKeptWithThePixelsItDescribes) {
  JxlRecipe describedP3 = coded(kLossless);
  describedP3.displayP3 = true;
  const JxlBytes p3 = libjxlProfileOf(jxlEncode({8, 8, 8, false}, describedP3));
  ASSERT_GT(p3.size(), 128u);
  struct Case {
    const char* name;
    JxlRecipe recipe;
  };
  const Case cases[] = {
      {"lossless", withMetadata(withIcc(coded(kLossless), p3))},
      {"lossless, bare codestream", withIcc(coded(kLossless), p3)},
      {"lossy", withMetadata(withIcc(coded(kLossy), p3))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JxlBytes file = jxlEncode({40, 24, 8, false}, c.recipe);
    ASSERT_FALSE(file.empty());
    const Result<Picture> picture = load(file);
    ASSERT_TRUE(picture.ok()) << picture.failure().reason;
    const DjxlPicture reference = djxlDecode(file, false, scratch_);
    ASSERT_EQ(reference.channels, 3) << "djxl failed";
    EXPECT_TRUE(samplesOf(*picture) == eightBitSamples(reference));
    ASSERT_NE(picture->metadata(), nullptr);
    EXPECT_TRUE(picture->metadata()->icc == reference.icc);
    if (c.recipe.lossless) {
      EXPECT_TRUE(picture->metadata()->icc == p3);
    } else {
      EXPECT_NE(reference.icc.size(), 0u) << "the pixels are rendered in Display P3, not sRGB";
    }
    EXPECT_EQ(picture->metadata()->exif.empty(), !c.recipe.container);
  }
}

// A bare codestream whose header says `side` x `side` and nothing more:
// the size, then image metadata all at their defaults.
JxlBytes claimedSquare(std::uint32_t side) {
  JxlBytes file{0xFF, 0x0A};
  std::uint64_t bits = 0;
  int count = 0;
  auto put = [&](std::uint64_t value, int n) {
    bits |= value << count;
    count += n;
  };
  put(0, 1);  // not a small size
  put(3, 2);  // the height in 30 bits
  put(side - 1, 30);
  put(1, 3);  // width = height
  put(1, 1);  // all metadata at its defaults
  for (int i = 0; i < 8; ++i) file.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  file.resize(64, 0);
  return file;
}

// Each file that is not a whole picture ends with a reason of ours; those
// libjxl keeps quiet about write nothing on standard error.
// A picture of layers (frames of no duration, shown at once) is read as
// djxl shows it, the layers composited; and its header weighs the canvases
// libjxl composites them on, which a header that counted one frame left out
// (libjxl then aborted at the decoder child's memory limit).
TEST_F(JxlReaderTest, ALayeredPictureIsWeighedByItsLayersAndReadAsDjxlShowsIt) {
  struct Case {
    const char* name;
    LayeredJxlRecipe recipe;
  };
  const Case cases[] = {
      {"three lossy layers, 2000 x 2000", {2000, 2000, 3, 200, 1.0f}},
      {"two lossless layers, 300 x 200", {300, 200, 2, 40, 0.0f}},
      {"six lossy layers, 640 x 480", {640, 480, 6, 30, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JxlBytes file = layeredJxl(c.recipe);
    ASSERT_FALSE(file.empty());
    LayeredJxlRecipe oneLayer = c.recipe;
    oneLayer.layers = 1;
    const Result<PictureHeader> header = readers_.header(row(), file);
    const Result<PictureHeader> alone = readers_.header(row(), layeredJxl(oneLayer));
    ASSERT_TRUE(header.ok()) << header.failure().reason;
    ASSERT_TRUE(alone.ok()) << alone.failure().reason;
    EXPECT_EQ(header->size, (PictureSize{c.recipe.width, c.recipe.height}));
    // Measured: each layer after the first adds a float canvas of the
    // picture (12 bytes a pixel at RGB) up to the third.
    const std::uint64_t canvas = std::uint64_t(c.recipe.width) * std::uint64_t(c.recipe.height) * 12;
    EXPECT_GE(header->peakBytes, alone->peakBytes + canvas * std::min(c.recipe.layers - 1, 2));

    const Result<Picture> picture = load(file);
    ASSERT_TRUE(picture.ok()) << picture.failure().reason;
    const DjxlPicture reference = djxlDecode(file, false, scratch_);
    ASSERT_EQ(reference.channels, 3) << "djxl failed";
    EXPECT_EQ((PictureSize{reference.width, reference.height}), picture->size());
    EXPECT_TRUE(samplesOf(*picture) == eightBitSamples(reference));
    // The last layer lies on top in the middle: the composite, not a layer alone.
    const int middle = (picture->height() / 2) * picture->width() * 3 + picture->width() / 2 * 3;
    EXPECT_NEAR(samplesOf(*picture)[static_cast<std::size_t>(middle)], 40 * (c.recipe.layers - 1), 4) << "its red";
  }
}

TEST_F(JxlReaderTest, CutShortHugeAndBrokenFilesEndWithTheirReason) {
  // Many groups of 256 x 256 pixels, so that whole ones come before the cut.
  const JxlBytes whole = jxlEncode({800, 600, 8, false}, coded(kLossy));
  ASSERT_FALSE(whole.empty());
  struct Case {
    const char* name;
    JxlBytes file;
    bool opens;  // with what it holds, said damaged
    FailureKind kind;
    bool quiet;
  };
  const Case cases[] = {
      {"cut short in its picture data", JxlBytes(whole.begin(), whole.begin() + whole.size() * 6 / 10), true,
       FailureKind::Damaged, true},
      {"cut short in its header", JxlBytes(whole.begin(), whole.begin() + 6), false, FailureKind::Damaged, true},
      {"a header claiming 2^20 x 2^20 pixels", claimedSquare(1 << 20), false, FailureKind::TooLarge, true},
      // Debian's libjxl 0.7 writes its own trace of a broken codestream on
      // standard error, which no handler of its takes: the limited process
      // the reader runs in holds it.
      {"garbage after the signature",
       [] {
         JxlBytes file{0xFF, 0x0A};
         for (int i = 0; i < 200; ++i) file.push_back(static_cast<std::uint8_t>(i * 73 + 11));
         return file;
       }(),
       false, FailureKind::Damaged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Readers::taker(c.file), &row());
    StderrCapture stderrText;
    const Result<Picture> picture = load(c.file);
    const std::string written = stderrText.text();
    if (c.quiet) {
      EXPECT_EQ(written, "");
    }
    if (c.opens) {
      ASSERT_TRUE(picture.ok()) << picture.failure().reason;
      EXPECT_EQ(picture->size(), (PictureSize{800, 600}));
      ASSERT_NE(picture->readNotes(), nullptr);
      EXPECT_NE(picture->readNotes()->damage, "");
      continue;
    }
    ASSERT_FALSE(picture.ok());
    EXPECT_EQ(picture.failure().kind, c.kind) << picture.failure().reason;
    EXPECT_NE(picture.failure().reason, "");
    EXPECT_EQ(picture.failure().reason.find("jxl"), std::string::npos) << "no library internals";
  }
  const Result<PictureHeader> header = readers_.header(row(), claimedSquare(1 << 20));
  ASSERT_TRUE(header.ok()) << header.failure().reason;
  EXPECT_EQ(header->size, (PictureSize{1 << 20, 1 << 20}));
}

}  // namespace zelvane
