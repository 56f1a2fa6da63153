// The WebP reader over libwebp, against dwebp (-ppm, or -pam with alpha) on
// files made by libwebp's encoder in the test: lossy, lossless, alpha, and
// an animation's first frame as libwebp's animation decoder gives it. Then
// metadata chunks, files cut short, broken files (which say nothing on
// standard error) and sizes refused before anything is allocated, each
// weighed in a child process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/exif_orientation.h"
#include "codec/webp_reader.h"
#include "support/exif_builder.h"
#include "support/load_in_child.h"
#include "support/webp_fixtures.h"

namespace zelvane {
namespace {

constexpr std::uint8_t kGray = 128;

// The picture's samples in rows, as a tool writes them.
std::vector<std::uint8_t> samplesOf(const Picture& picture) {
  std::vector<std::uint8_t> samples;
  for (int y = 0; y < picture.height(); ++y)
    samples.insert(samples.end(), picture.row(y), picture.row(y) + picture.stride());
  return samples;
}

// The reference with its alpha dropped, for a picture without alpha.
WebpReference withoutAlpha(const WebpReference& reference) {
  if (reference.channels != 4) return reference;
  WebpReference rgb = reference;
  rgb.channels = 3;
  rgb.samples.clear();
  for (std::size_t i = 0; i < reference.samples.size(); i += 4)
    rgb.samples.insert(rgb.samples.end(), reference.samples.begin() + std::ptrdiff_t(i),
                       reference.samples.begin() + std::ptrdiff_t(i + 3));
  return rgb;
}

void expectEqual(const Picture& picture, const WebpReference& reference) {
  ASSERT_EQ(picture.width(), reference.width);
  ASSERT_EQ(picture.height(), reference.height);
  ASSERT_EQ(picture.bytesPerPixel(), reference.channels);
  const std::vector<std::uint8_t> ours = samplesOf(picture);
  ASSERT_EQ(ours.size(), reference.samples.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) differing += ours[i] != reference.samples[i];
  EXPECT_EQ(differing, 0u);
}

TEST(WebpReader, EveryKindGivesThePixelsLibwebpsOwnDecodeGives) {
  struct KindCase {
    const char* name;
    std::vector<std::uint8_t> file;
    bool alpha;
    bool animated;  // the reference is the animation decoder's first frame
  };
  const WebpSource opaque{41, 33, false, 0}, clear{41, 33, true, 1};
  // A half-transparent first frame placed inside a larger canvas.
  const std::vector<std::uint8_t> placed = webpPlacedAnimation(webpEncode({20, 14, true, 2}, -1), 8, 6, 45, 31);
  const KindCase cases[] = {
      {"lossy", webpEncode(opaque, 75), false, false},
      {"lossy, low quality", webpEncode(opaque, 5), false, false},
      {"lossy with alpha", webpEncode(clear, 75), true, false},
      {"lossless", webpEncode(opaque, -1), false, false},
      {"lossless with alpha", webpEncode(clear, -1), true, false},
      {"lossy, odd sides", webpEncode({17, 9, false, 4}, 90), false, false},
      {"animation, lossy, opaque", webpAnimation(opaque, false), false, true},
      {"animation, lossless, alpha", webpAnimation(clear, true), true, true},
      {"animation, first frame inside the canvas", placed, true, true},
  };
  ScratchFolder scratch;
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty()) << "libwebp's encoder failed";
    EXPECT_TRUE(looksLikeWebp(std::span(c.file).first(16)));
    const WebpReference reference = c.animated ? firstAnimationFrame(c.file) : dwebpOf(c.file, c.alpha, scratch);
    ASSERT_GT(reference.width, 0) << "no reference decode";

    const Result<PictureHeader> header = readWebpHeader(c.file);
    ASSERT_TRUE(header) << header.failure().reason;
    EXPECT_EQ(header->size, (PictureSize{reference.width, reference.height}));
    EXPECT_EQ(header->alpha, c.alpha);
    EXPECT_GE(header->peakBytes, std::uint64_t(reference.width) * reference.height * (c.alpha ? 4 : 3));

    const Result<Picture> picture = decodeWebp(c.file, DecodeBudget{});
    ASSERT_TRUE(picture) << picture.failure().reason;
    EXPECT_EQ(picture->readNotes(), nullptr) << picture->readNotes()->damage;
    expectEqual(*picture, c.alpha ? reference : withoutAlpha(reference));
  }
}

TEST(WebpReader, KeepsTheIccProfileExifAndXmpChunks) {
  std::vector<std::uint8_t> icc(200);
  for (std::size_t i = 0; i < icc.size(); ++i) icc[i] = static_cast<std::uint8_t>(i * 3);
  // WebP's EXIF chunk holds the TIFF block without JPEG's "Exif\0\0".
  ExifRecipe recipe;
  recipe.orientation = 6;
  const std::vector<std::uint8_t> app1 = buildExif(recipe);
  ASSERT_EQ(exifOrientation(app1), 6);
  const std::vector<std::uint8_t> tiff(app1.begin() + 6, app1.end());
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>zelvane</x:xmpmeta>";
  const std::vector<std::uint8_t> xmp(packet.begin(), packet.end());
  const std::vector<std::uint8_t> file =
      webpWithChunks(webpEncode({}, 80), {{"ICCP", icc}, {"EXIF", tiff}, {"XMP ", xmp}});
  ASSERT_FALSE(file.empty());

  const Result<Picture> picture = decodeWebp(file, DecodeBudget{});
  ASSERT_TRUE(picture) << picture.failure().reason;
  ASSERT_NE(picture->metadata(), nullptr);
  const PhotoMetadata& metadata = *picture->metadata();
  EXPECT_EQ(metadata.icc, icc);
  // The EXIF block as JPEG's APP1 holds it, "Exif\0\0" first; shown as
  // stored, so upright.
  std::vector<std::uint8_t> expected = app1;
  setExifUpright(expected);
  EXPECT_EQ(metadata.exif, expected);
  EXPECT_EQ(exifOrientation(metadata.exif), 1);
  const char name[] = "http://ns.adobe.com/xap/1.0/";
  std::vector<std::uint8_t> xmpApp1(name, name + sizeof name);
  xmpApp1.insert(xmpApp1.end(), xmp.begin(), xmp.end());
  EXPECT_EQ(metadata.xmp, xmpApp1);

  const Result<Picture> bare = decodeWebp(webpEncode({}, 80), DecodeBudget{});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->metadata(), nullptr);
}

// A file cut short: the rows libwebp's incremental decoder reached are
// dwebp's rows of the whole file, the rest gray, and the picture damaged.
TEST(WebpReader, AFileCutShortGivesTheRowsItHoldsAndTheRestGray) {
  struct CutCase {
    const char* name;
    std::vector<std::uint8_t> file;
    bool alpha;
  };
  const CutCase cases[] = {
      {"lossy", webpEncode({64, 96, false, 0}, 90), false},
      {"lossy with alpha", webpEncode({64, 96, true, 1}, 90), true},
      {"lossless", webpEncode({64, 96, false, 2}, -1), false},
      {"lossless with alpha", webpEncode({64, 96, true, 3}, -1), true},
  };
  ScratchFolder scratch;
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WebpReference whole = dwebpOf(c.file, c.alpha, scratch);
    ASSERT_GT(whole.width, 0);
    const std::vector<std::uint8_t> cut(c.file.begin(), c.file.begin() + std::ptrdiff_t(c.file.size() * 6 / 10));
    testing::internal::CaptureStderr();
    const Result<Picture> picture = decodeWebp(cut, DecodeBudget{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(picture) << picture.failure().reason;
    ASSERT_NE(picture->readNotes(), nullptr);
    EXPECT_NE(picture->readNotes()->damage.find("ends before the picture does"), std::string::npos)
        << picture->readNotes()->damage;
    ASSERT_EQ(picture->width(), whole.width);
    ASSERT_EQ(picture->height(), whole.height);
    // Rows equal to the whole file's from the top, then gray rows only.
    const std::size_t stride = picture->stride();
    int held = 0;
    while (held < picture->height() && std::equal(picture->row(held), picture->row(held) + stride,
                                                  whole.samples.begin() + std::ptrdiff_t(stride * held)))
      ++held;
    EXPECT_GT(held, 0);
    EXPECT_LT(held, picture->height());
    for (int y = held; y < picture->height(); ++y)
      for (int x = 0; x < picture->width(); ++x) {
        const std::uint8_t* p = picture->row(y) + std::size_t(x) * picture->bytesPerPixel();
        ASSERT_TRUE(p[0] == kGray && p[1] == kGray && p[2] == kGray && (!c.alpha || p[3] == 255))
            << "row " << y << " column " << x;
      }
  }
}

// Broken files fail with a reason of ours, and nothing reaches standard error.
TEST(WebpReader, ABrokenFileFailsWithAReasonAndPrintsNothing) {
  const std::vector<std::uint8_t> lossy = webpEncode({}, 75), lossless = webpEncode({}, -1);
  std::vector<std::uint8_t> badStartCode = lossy;  // the VP8 frame's start code 9D 01 2A, at 23
  badStartCode[23] ^= 0xFF;
  std::vector<std::uint8_t> scrambled = lossless;  // the lossless bitstream after its header
  for (std::size_t i = 26; i < scrambled.size(); ++i) scrambled[i] = static_cast<std::uint8_t>(i * 131 + 7);
  std::vector<std::uint8_t> badChunk = lossy;  // a chunk size beyond any file
  badChunk[16] = badChunk[17] = badChunk[18] = badChunk[19] = 0xFF;
  const std::vector<std::uint8_t> headerOnly(lossy.begin(), lossy.begin() + 20);
  struct BrokenCase {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* said;
  };
  const BrokenCase cases[] = {
      {"the VP8 start code broken", badStartCode, "the WebP data cannot be decoded ("},
      {"the lossless data scrambled", scrambled, "the WebP data cannot be decoded ("},
      {"a chunk larger than any file", badChunk, "the WebP data cannot be decoded ("},
      {"cut before its picture", headerOnly, "the WebP data cannot be decoded ("},
      {"not a WebP file", std::vector<std::uint8_t>(64, 'R'), "it is not a WebP file"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const Result<Picture> picture = decodeWebp(c.file, DecodeBudget{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(picture);
    EXPECT_NE(picture.failure().reason.find(c.said), std::string::npos) << picture.failure().reason;
    EXPECT_EQ(picture.failure().reason.find('\n'), std::string::npos);
  }
}

// Sizes from the header: a small file claiming a huge canvas, or a decode
// beyond the budget (a lossless frame costs libwebp 4 bytes a pixel beside
// ours), is refused before anything is made; one inside is read within it.
TEST(WebpReader, SizesAreWeighedFromTheHeaderBeforeAnythingIsMade) {
  constexpr long kMegabyte = 1024;  // in kilobytes
  constexpr int kLoads = -1, kTooLarge = int(FailureKind::TooLarge);
  const auto flat = [](int width, int height, bool lossless) {
    const std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3, 90);
    std::uint8_t* output = nullptr;
    const std::size_t size = lossless ? WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &output)
                                      : WebPEncodeRGB(pixels.data(), width, height, width * 3, 10, &output);
    return webpTake(output, size);
  };
  // A small file of either kind whose bitstream header claims another size:
  // refused before its data is looked at. A simple file (RIFF, then the one
  // chunk) holds its sizes at 21 (lossless: 14 bits each after the 0x2F
  // signature) or 26 (lossy: 14 bits each after the start code).
  const auto claiming = [](int width, int height, bool lossless) {
    std::vector<std::uint8_t> file = webpEncode({}, lossless ? -1 : 50);
    if (lossless) {
      const std::uint32_t kept = (file[24] & 0xF0u) << 24;  // alpha and version bits
      const std::uint32_t sizes = kept | std::uint32_t(width - 1) | std::uint32_t(height - 1) << 14;
      for (int i = 0; i < 4; ++i) file[21 + i] = static_cast<std::uint8_t>(sizes >> (8 * i));
    } else {
      file[26] = static_cast<std::uint8_t>(width), file[27] = static_cast<std::uint8_t>(width >> 8);
      file[28] = static_cast<std::uint8_t>(height), file[29] = static_cast<std::uint8_t>(height >> 8);
    }
    return file;
  };
  DecodeBudget small;
  small.workingBytesAlwaysAllowed = std::uint64_t{64} << 20;
  const char* tooMuch = "far more than a file of its size can need";
  const long withinBudget = 64 * kMegabyte * 9 / 8 + 2 * kMegabyte;  // AddressSanitizer's shadow adds an eighth
  struct SizeCase {
    const char* name;
    std::vector<std::uint8_t> file;
    DecodeBudget budget;
    int kind;
    const char* said;
    long maxGrownKilobytes;
  };
  const SizeCase cases[] = {
      {"lossless, 16383 x 16383", claiming(16383, 16383, true), DecodeBudget{}, kTooLarge, "claims", 16 * kMegabyte},
      {"lossless, 2000 x 2000, 64 MB", flat(2000, 2000, true), small, kLoads, "2000x2000", withinBudget},
      {"lossless, 3100 x 3100, 64 MB", claiming(3100, 3100, true), small, kTooLarge, tooMuch, 16 * kMegabyte},
      {"lossy, 3000 x 3000, 64 MB", flat(3000, 3000, false), small, kLoads, "3000x3000", withinBudget},
      {"lossy, 5000 x 4500, 64 MB", claiming(5000, 4500, false), small, kTooLarge, tooMuch, 16 * kMegabyte},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty());
    ASSERT_LT(c.file.size(), 1000000u);
    const LoadEnd load = loadInChild([&] { return decodeWebp(c.file, c.budget); });
    ASSERT_NE(load.kind, -2) << "the load was killed or crashed";
    EXPECT_EQ(load.kind, c.kind) << load.said;
    EXPECT_NE(load.said.find(c.said), std::string::npos) << load.said;
    EXPECT_LE(load.grownKilobytes, c.maxGrownKilobytes);
  }
}

}  // namespace
}  // namespace zelvane
