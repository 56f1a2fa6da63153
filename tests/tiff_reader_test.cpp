// The TIFF reader over libtiff, against tiff2rgba (libtiff's own tool) on
// files written by libtiff in the test: strips and tiles; none, LZW, deflate
// and PackBits; 8 and 16 bits; gray, RGB, palette; associated and
// unassociated alpha. Then orientation, metadata, files cut short, broken
// files (which say nothing on standard error) and sizes refused before
// anything is allocated, each weighed in a child process.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "codec/tiff_reader.h"
#include "support/hostile_files.h"
#include "support/hostile_tiff.h"
#include "support/load_in_child.h"
#include "support/qt_format_files.h"
#include "support/spoiling_holder.h"
#include "support/tiff_fixtures.h"

namespace zelvane {
namespace {

constexpr std::uint8_t kGray = 128;

// A pixel of ours as tiff2rgba writes it: colors multiplied by alpha, which
// is drawing over black; drawn over white both are the same. Opaque: as is.
struct Rgba {
  int r, g, b, a;
  friend bool operator==(Rgba, Rgba) = default;
};

Rgba oursOverWhite(const Picture& picture, int x, int y) {
  const std::uint8_t* p = picture.row(y) + std::size_t(x) * picture.bytesPerPixel();
  if (!picture.hasAlpha()) return {p[0], p[1], p[2], 255};
  std::uint8_t flat[3];
  flattenRowOverWhite(p, flat, 1);
  return {flat[0], flat[1], flat[2], p[3]};
}

Rgba toolOverWhite(const ToolPicture& tool, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = tool.rgba.data() + (std::size_t{tool.width} * y + x) * 4;
  const int clear = 255 - p[3];
  return {std::min(255, p[0] + clear), std::min(255, p[1] + clear), std::min(255, p[2] + clear), p[3]};
}

// Upright pixel (x, y) shows stored pixel (sx, sy) of a width x height file.
void storedOf(int orientation, int width, int height, int x, int y, int& sx, int& sy) {
  switch (orientation) {
    case 2: sx = width - 1 - x, sy = y; break;
    case 3: sx = width - 1 - x, sy = height - 1 - y; break;
    case 4: sx = x, sy = height - 1 - y; break;
    case 5: sx = y, sy = x; break;
    case 6: sx = y, sy = height - 1 - x; break;
    case 7: sx = width - 1 - y, sy = height - 1 - x; break;
    case 8: sx = width - 1 - y, sy = x; break;
    default: sx = x, sy = y; break;
  }
}

// Counts the pixels of `picture` unlike the tool's (at most the first few
// reported), the picture turned by `orientation`.
int differences(const Picture& picture, const ToolPicture& tool, int orientation = 1) {
  int differing = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      int sx = 0, sy = 0;
      storedOf(orientation, int(tool.width), int(tool.height), x, y, sx, sy);
      const Rgba ours = oursOverWhite(picture, x, y), theirs = toolOverWhite(tool, sx, sy);
      if (ours == theirs) continue;
      if (++differing <= 3)
        ADD_FAILURE() << "at " << x << "," << y << ": ours " << ours.r << " " << ours.g << " " << ours.b << " "
                      << ours.a << ", tiff2rgba's " << theirs.r << " " << theirs.g << " " << theirs.b << " "
                      << theirs.a;
    }
  return differing;
}

bool toolHasAlpha(const ToolPicture& tool) {
  for (std::size_t i = 3; i < tool.rgba.size(); i += 4)
    if (tool.rgba[i] != 255) return true;
  return false;
}

struct ToolCase {
  const char* name;
  TiffFixture file;
};

TiffFixture fixture(std::uint16_t samples, std::uint16_t bits, std::uint16_t compression,
                    std::uint16_t photometric = PHOTOMETRIC_RGB, std::uint16_t alpha = 0, std::uint32_t tileSide = 0) {
  TiffFixture f;
  f.samples = samples;
  f.bits = bits;
  f.compression = compression;
  f.photometric = photometric;
  f.alpha = alpha;
  f.tileSide = tileSide;
  return f;
}

// libtiff's JPEG codec: subsampled YCbCr needs strips of 16 rows.
TiffFixture jpegFixture(std::uint16_t samples, std::uint16_t photometric, std::uint32_t tileSide = 0) {
  TiffFixture f = fixture(samples, 8, COMPRESSION_JPEG, photometric, 0, tileSide);
  f.rowsPerStrip = 16;
  return f;
}

TiffFixture oneStrip() {
  TiffFixture f = fixture(3, 8, COMPRESSION_ADOBE_DEFLATE);
  f.rowsPerStrip = f.height;
  return f;
}

TEST(TiffReader, EveryLayoutGivesTheColorsTiff2rgbaGives) {
  constexpr std::uint16_t kAssociated = EXTRASAMPLE_ASSOCALPHA, kUnassociated = EXTRASAMPLE_UNASSALPHA;
  constexpr std::uint16_t kGrayscale = PHOTOMETRIC_MINISBLACK, kRgb = PHOTOMETRIC_RGB;
  const ToolCase cases[] = {
      {"RGB 8, strips, none", fixture(3, 8, COMPRESSION_NONE)},
      {"RGB 8, strips, LZW", fixture(3, 8, COMPRESSION_LZW)},
      {"RGB 8, strips, deflate", fixture(3, 8, COMPRESSION_ADOBE_DEFLATE)},
      {"RGB 8, strips, PackBits", fixture(3, 8, COMPRESSION_PACKBITS)},
      {"RGB 8, one strip, deflate", oneStrip()},
      {"RGB 8, tiles, LZW", fixture(3, 8, COMPRESSION_LZW, kRgb, 0, 16)},
      {"RGB 8, tiles, deflate", fixture(3, 8, COMPRESSION_ADOBE_DEFLATE, kRgb, 0, 16)},
      {"RGB 16, strips, deflate", fixture(3, 16, COMPRESSION_ADOBE_DEFLATE)},
      {"RGB 16, tiles, none", fixture(3, 16, COMPRESSION_NONE, kRgb, 0, 32)},
      {"gray 8, strips, LZW", fixture(1, 8, COMPRESSION_LZW, kGrayscale)},
      {"gray 16, strips, none", fixture(1, 16, COMPRESSION_NONE, kGrayscale)},
      {"gray 1, strips, PackBits", fixture(1, 1, COMPRESSION_PACKBITS, kGrayscale)},
      {"gray and alpha 8, unassociated", fixture(2, 8, COMPRESSION_LZW, kGrayscale, kUnassociated)},
      {"RGBA 8, unassociated, deflate", fixture(4, 8, COMPRESSION_ADOBE_DEFLATE, kRgb, kUnassociated)},
      {"RGBA 8, associated, LZW", fixture(4, 8, COMPRESSION_LZW, kRgb, kAssociated)},
      {"RGBA 8, unassociated, tiles", fixture(4, 8, COMPRESSION_NONE, kRgb, kUnassociated, 16)},
      {"RGBA 16, unassociated, deflate", fixture(4, 16, COMPRESSION_ADOBE_DEFLATE, kRgb, kUnassociated)},
      {"RGBA 16, associated, none", fixture(4, 16, COMPRESSION_NONE, kRgb, kAssociated)},
      {"palette 8, PackBits", fixture(1, 8, COMPRESSION_PACKBITS, PHOTOMETRIC_PALETTE)},
      {"palette 4, LZW", fixture(1, 4, COMPRESSION_LZW, PHOTOMETRIC_PALETTE)},
      {"YCbCr 8, strips, JPEG", jpegFixture(3, PHOTOMETRIC_YCBCR)},
      {"YCbCr 8, tiles, JPEG", jpegFixture(3, PHOTOMETRIC_YCBCR, 16)},
      {"RGB 8, strips, JPEG", jpegFixture(3, kRgb)},
      {"gray 8, tiles, JPEG", jpegFixture(1, kGrayscale, 32)},
  };
  ScratchFolder scratch;
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.file("case.tif");
    ASSERT_TRUE(writeTiffFixture(c.file, path));
    const ToolPicture tool = tiff2rgbaOf(path, scratch);
    ASSERT_EQ(tool.width, c.file.width) << "tiff2rgba failed";
    const std::vector<std::uint8_t> bytes = readFile(path);

    const Result<PictureHeader> header = readTiffHeader(bytes);
    ASSERT_TRUE(header) << header.failure().reason;
    EXPECT_EQ(header->size, (PictureSize{int(c.file.width), int(c.file.height)}));
    EXPECT_EQ(header->alpha, c.file.alpha != 0);
    EXPECT_EQ(header->bitsPerSample, c.file.bits);
    EXPECT_GE(header->peakBytes, std::uint64_t{c.file.width} * c.file.height * (header->alpha ? 4 : 3));

    const Result<Picture> picture = decodeTiff(bytes, DecodeBudget{});
    ASSERT_TRUE(picture) << picture.failure().reason;
    EXPECT_EQ(picture->hasAlpha(), c.file.alpha != 0);
    EXPECT_EQ(picture->hasAlpha(), toolHasAlpha(tool));
    EXPECT_EQ(picture->readNotes(), nullptr) << picture->readNotes()->damage;
    EXPECT_EQ(differences(*picture, tool), 0);
  }
}

// Every orientation of the same stored pixels: the picture is the stored one
// turned as the tag says (tiff2rgba's own picture of the upright file).
TEST(TiffReader, TheOrientationTagTurnsThePictureUpright) {
  ScratchFolder scratch;
  for (const std::uint32_t tileSide : {0u, 16u}) {
    TiffFixture f = fixture(4, 8, COMPRESSION_LZW, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, tileSide);
    const std::string path = scratch.file("upright.tif");
    ASSERT_TRUE(writeTiffFixture(f, path));
    const ToolPicture tool = tiff2rgbaOf(path, scratch);
    ASSERT_EQ(tool.width, f.width);
    for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE("orientation " + std::to_string(orientation) + (tileSide ? ", tiles" : ", strips"));
      f.orientation = orientation;
      const Result<Picture> picture = decodeTiff(tiffFixtureBytes(f, scratch), DecodeBudget{});
      ASSERT_TRUE(picture) << picture.failure().reason;
      const bool turned = orientation >= 5;
      ASSERT_EQ(picture->width(), int(turned ? f.height : f.width));
      ASSERT_EQ(picture->height(), int(turned ? f.width : f.height));
      EXPECT_EQ(differences(*picture, tool, orientation), 0);
    }
  }
}

TEST(TiffReader, KeepsTheIccProfileAndTheXmpPacket) {
  ScratchFolder scratch;
  TiffFixture f = fixture(3, 8, COMPRESSION_LZW);
  f.icc = std::vector<std::uint8_t>(300, 0);
  for (std::size_t i = 0; i < f.icc.size(); ++i) f.icc[i] = static_cast<std::uint8_t>(i * 7);
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>zelvane</x:xmpmeta>";
  f.xmp.assign(packet.begin(), packet.end());
  const Result<Picture> picture = decodeTiff(tiffFixtureBytes(f, scratch), DecodeBudget{});
  ASSERT_TRUE(picture) << picture.failure().reason;
  ASSERT_NE(picture->metadata(), nullptr);
  EXPECT_EQ(picture->metadata()->icc, f.icc);
  const char name[] = "http://ns.adobe.com/xap/1.0/";
  std::vector<std::uint8_t> xmp(name, name + sizeof name);
  xmp.insert(xmp.end(), packet.begin(), packet.end());
  EXPECT_EQ(picture->metadata()->xmp, xmp);
  EXPECT_TRUE(picture->metadata()->exif.empty());

  const Result<Picture> bare = decodeTiff(tiffFixtureBytes(fixture(3, 8, COMPRESSION_LZW), scratch), DecodeBudget{});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->metadata(), nullptr);
}

// A file whose directory comes first, cut short: the strips or tiles it
// holds whole are tiff2rgba's, the rest gray, and the picture is damaged.
TEST(TiffReader, AFileCutShortGivesThePiecesItHoldsAndTheRestGray) {
  struct CutCase {
    const char* name;
    TiffFixture file;
    double kept;  // of the file's bytes
  };
  const CutCase cases[] = {
      {"strips, LZW, half", fixture(3, 8, COMPRESSION_LZW), 0.5},
      {"strips, none, a third", fixture(3, 8, COMPRESSION_NONE), 0.33},
      {"strips, deflate RGBA, two thirds",
       fixture(4, 8, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA), 0.67},
      {"tiles, deflate, half", fixture(3, 8, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 0, 16), 0.5},
  };
  ScratchFolder scratch;
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.file("whole.tif");
    ASSERT_TRUE(writeTiffFixture(c.file, path));
    const std::vector<std::uint8_t> whole = directoryFirst(path);
    writeFile(path, whole);
    const ToolPicture tool = tiff2rgbaOf(path, scratch);
    ASSERT_EQ(tool.width, c.file.width);
    const Result<Picture> full = decodeTiff(whole, DecodeBudget{});
    ASSERT_TRUE(full) << full.failure().reason;
    EXPECT_EQ(differences(*full, tool), 0) << "the rewritten file, whole";

    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * c.kept));
    testing::internal::CaptureStderr();
    const Result<Picture> picture = decodeTiff(cut, DecodeBudget{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(picture) << picture.failure().reason;
    ASSERT_NE(picture->readNotes(), nullptr);
    EXPECT_NE(picture->readNotes()->damage.find("ends before the picture does"), std::string::npos)
        << picture->readNotes()->damage;

    // Which pieces lie whole in the cut file: libtiff says where each lies.
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    const std::uint32_t side = c.file.tileSide;
    int wholePixels = 0, grayPixels = 0;
    for (int y = 0; y < picture->height(); ++y)
      for (int x = 0; x < picture->width(); ++x) {
        const std::uint32_t piece = side ? TIFFComputeTile(tiff, x, y, 0, 0) : TIFFComputeStrip(tiff, y, 0);
        const bool held = TIFFGetStrileOffset(tiff, piece) + TIFFGetStrileByteCount(tiff, piece) <= cut.size();
        const Rgba ours = oursOverWhite(*picture, x, y);
        if (held) {
          ++wholePixels;
          EXPECT_EQ(ours, toolOverWhite(tool, x, y)) << x << "," << y;
        } else {
          ++grayPixels;
          EXPECT_EQ(ours, (Rgba{kGray, kGray, kGray, 255})) << x << "," << y;
        }
      }
    TIFFClose(tiff);
    EXPECT_GT(wholePixels, 0);
    EXPECT_GT(grayPixels, 0);
  }
}

// Band by band, the decode tells the holder of the file's bytes where the
// strips or tiles still to be read begin: the holder's copy, spoilt behind
// that, decodes as the file does, and by the end all of it is done with.
TEST(TiffReader, TellsTheHolderOfItsBytesHowFarItHasRead) {
  struct Case {
    const char* name;
    TiffFixture file;
    bool directoryFirst = false;
    double kept = 1;  // of the file's bytes
  };
  const Case cases[] = {
      {"strips, none", fixture(3, 8, COMPRESSION_NONE)},
      {"strips, LZW, directory first", fixture(3, 8, COMPRESSION_LZW), true},
      {"one strip, deflate", oneStrip()},
      {"tiles, deflate", fixture(3, 8, COMPRESSION_ADOBE_DEFLATE, PHOTOMETRIC_RGB, 0, 16)},
      {"RGBA 16, tiles, none", fixture(4, 16, COMPRESSION_NONE, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, 16)},
      {"strips, LZW, directory first, cut short", fixture(3, 8, COMPRESSION_LZW), true, 0.6},
  };
  ScratchFolder scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.file("case.tif");
    ASSERT_TRUE(writeTiffFixture(c.file, path));
    std::vector<std::uint8_t> bytes = c.directoryFirst ? directoryFirst(path) : readFile(path);
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * c.kept));
    EXPECT_EQ(farthestReadWhenSpoilt(decodeTiff, bytes), bytes.size());
  }
}

// Broken files: each fails with a reason of ours (or opens damaged where
// some strips are sound), and libtiff prints nothing on standard error.
TEST(TiffReader, ABrokenFileFailsWithAReasonAndPrintsNothing) {
  ScratchFolder scratch;
  const std::vector<std::uint8_t> sound = tiffFixtureBytes(fixture(3, 8, COMPRESSION_LZW), scratch);
  ASSERT_FALSE(sound.empty());
  struct BrokenCase {
    const char* name;
    std::vector<std::uint8_t> file;
    bool opens;  // damaged, with what it holds
    const char* said;
  };
  std::vector<std::uint8_t> directoryLost(sound.begin(), sound.begin() + std::ptrdiff_t(sound.size() / 2));
  std::vector<std::uint8_t> headerOnly = {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0};
  // Every strip's LZW codes scrambled (libtiff writes the strips, then the
  // directory), the directory kept.
  std::vector<std::uint8_t> scrambled = sound;
  const std::size_t directoryAt = sound[4] | sound[5] << 8 | sound[6] << 16 | std::size_t{sound[7]} << 24;
  for (std::size_t i = 8; i < directoryAt; ++i) scrambled[i] = static_cast<std::uint8_t>(i * 131 + 7);
  std::vector<std::uint8_t> lastStripScrambled = sound;
  {
    TiffFixture f = fixture(3, 8, COMPRESSION_LZW);
    const std::string path = scratch.file("scrambled.tif");
    writeTiffFixture(f, path);
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    const std::uint32_t last = TIFFNumberOfStrips(tiff) - 1;
    const std::uint64_t at = TIFFGetStrileOffset(tiff, last);
    const std::uint64_t count = TIFFGetStrileByteCount(tiff, last);
    TIFFClose(tiff);
    for (std::uint64_t i = at; i < at + count; ++i) lastStripScrambled[i] = static_cast<std::uint8_t>(i * 131 + 7);
  }
  const BrokenCase cases[] = {
      {"its directory cut off", directoryLost, false, "its first directory"},
      {"a directory outside the file", headerOnly, false, "its first directory lies outside the file"},
      {"every strip scrambled", scrambled, false, "the TIFF data cannot be decoded ("},
      {"its last strip scrambled", lastStripScrambled, true, "some of its strips or tiles cannot be decoded ("},
      {"repeated strips", sameStripTiff(64), false, "its strips or tiles overlap or repeat"},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const Result<PictureHeader> header = readTiffHeader(c.file);
    const Result<Picture> picture = decodeTiff(c.file, DecodeBudget{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    if (!c.opens) {
      ASSERT_FALSE(picture);
      EXPECT_NE(picture.failure().reason.find(c.said), std::string::npos) << picture.failure().reason;
      EXPECT_EQ(picture.failure().reason.find('\n'), std::string::npos);
      continue;
    }
    ASSERT_TRUE(header) << header.failure().reason;
    ASSERT_TRUE(picture) << picture.failure().reason;
    ASSERT_NE(picture->readNotes(), nullptr);
    EXPECT_NE(picture->readNotes()->damage.find(c.said), std::string::npos) << picture->readNotes()->damage;
  }
}

// libtiff's messages are kept with the file that caused them: threads that
// decode a sound file and a file with one scrambled strip at once each get
// their own file's notes, and nothing reaches standard error.
TEST(TiffReader, ThreadsReadingAtOnceKeepTheirOwnMessages) {
  ScratchFolder scratch;
  const std::string path = scratch.file("sound.tif");
  ASSERT_TRUE(writeTiffFixture(fixture(3, 8, COMPRESSION_LZW), path));
  const std::vector<std::uint8_t> sound = readFile(path);
  std::vector<std::uint8_t> broken = sound;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  const std::uint64_t at = TIFFGetStrileOffset(tiff, 1), count = TIFFGetStrileByteCount(tiff, 1);
  TIFFClose(tiff);
  for (std::uint64_t i = at; i < at + count; ++i) broken[i] = static_cast<std::uint8_t>(i * 131 + 7);

  const std::string lzwSays = "Using code not yet in table";  // libtiff's LZW decoder on strip 1
  constexpr int kThreads = 4, kRounds = 25;
  std::vector<std::string> faults(kThreads);
  testing::internal::CaptureStderr();
  {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < kRounds && faults[t].empty(); ++round) {
          const bool readsBroken = (t + round) % 2 == 0;
          const Result<Picture> picture = decodeTiff(readsBroken ? broken : sound, DecodeBudget{});
          if (!picture) {
            faults[t] = picture.failure().reason;
          } else if (readsBroken != (picture->readNotes() != nullptr)) {
            faults[t] = readsBroken ? "the broken file was said sound" : "the sound file was said damaged";
          } else if (readsBroken &&
                     picture->readNotes()->damage.find("cannot be decoded (" + lzwSays) == std::string::npos) {
            faults[t] = picture->readNotes()->damage;  // without libtiff's own word on this file
          }
        }
      });
    for (std::thread& thread : threads) thread.join();
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[t], "") << "thread " << t;
}

// A JPEG-compressed strip is weighed as a JPEG file is, from its markers,
// before libtiff hands it to libjpeg: the progressive and arithmetic-coded
// strips of real photos read as tiff2rgba reads them; a strip whose scans
// are far more work than its file can need is refused from the header.
TEST(TiffReader, JpegStripsAreWeighedAsJpegFilesAre) {
  ScratchFolder scratch;
  std::vector<std::uint8_t> samples(std::size_t{96} * 80 * 3);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  const auto stripOf = [&](bool progressive, bool arithmetic) {
    JpegRecipe recipe;
    recipe.width = 96;
    recipe.height = 80;
    recipe.quality = 85;
    recipe.progressive = progressive;
    recipe.arithmetic = arithmetic;
    return jpegInTiff(makeJpeg(recipe, samples), 96, 80, 3);
  };
  const struct {
    const char* name;
    Bytes file;
  } sound[] = {
      {"baseline", stripOf(false, false)},
      {"progressive", stripOf(true, false)},
      {"arithmetic, progressive", stripOf(true, true)},
      {"arithmetic, sequential", stripOf(false, true)},
      // 60 refinement scans of 65,536 blocks: within a file's share, as the JPEG file is.
      {"arithmetic, 2048 x 2048, 60 refinement scans", tiffOfArithmeticRefinements(2048, 60)},
  };
  for (const auto& c : sound) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.file("jpeg.tif");
    writeFile(path, c.file);
    const ToolPicture tool = tiff2rgbaOf(path, scratch);
    ASSERT_NE(tool.width, 0u) << "tiff2rgba failed";
    ASSERT_TRUE(readTiffHeader(c.file));
    const Result<Picture> picture = decodeTiff(c.file, DecodeBudget{});
    ASSERT_TRUE(picture) << picture.failure().reason;
    // libtiff warns of progressive strips, which TIFF does not foresee.
    const ReadNotes* notes = picture->readNotes();
    EXPECT_EQ(notes ? notes->damage : "", "");
    EXPECT_EQ(differences(*picture, tool), 0);
  }

  const struct {
    const char* name;
    Bytes file;
    const char* said;
  } refused[] = {
      {"arithmetic, 2048 x 2048, 400 refinement scans", tiffOfArithmeticRefinements(2048, 400),
       "its scans are far more work to decode than a file of its size can need"},
      {"progressive, 64 x 64, 501 scans", jpegInTiff(jpegClaiming(64, 64, true, 501), 64, 64, 3),
       "it has more than 500 scans"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const Result<PictureHeader> header = readTiffHeader(c.file);
    ASSERT_FALSE(header);
    EXPECT_EQ(header.failure().kind, FailureKind::TooLarge);
    EXPECT_EQ(header.failure().reason, c.said);
    const Result<Picture> picture = decodeTiff(c.file, DecodeBudget{});
    ASSERT_FALSE(picture);
    EXPECT_EQ(picture.failure().reason, c.said);
  }
}

// Sizes from the header: a file that claims more than it can hold, or more
// than the budget, is refused before its picture is made; one inside the
// budget is read within it. Each in a child, its memory weighed.
TEST(TiffReader, SizesAreWeighedFromTheHeaderBeforeAnythingIsMade) {
  constexpr long kMegabyte = 1024;  // in kilobytes
  constexpr int kLoads = -1, kTooLarge = int(FailureKind::TooLarge), kUnsupported = int(FailureKind::UnsupportedLayout);
  const auto zeros = [](std::uint32_t width, std::uint32_t height, unsigned samples, unsigned bits,
                        std::uint32_t rowsPerStrip) {
    TiffRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.samples = samples;
    recipe.bits = bits;
    recipe.rowsPerStrip = rowsPerStrip;
    return tiffFile(recipe);
  };
  // A 16 x 16 file whose directory claims another size.
  const auto claiming = [](std::uint32_t width, std::uint32_t height) {
    Bytes file = tiffFile(TiffRecipe{});
    const std::size_t directory = file[4] | file[5] << 8 | file[6] << 16 | std::size_t{file[7]} << 24;
    const std::size_t entries = file[directory] | file[directory + 1] << 8;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::size_t entry = directory + 2 + 12 * i;
      const unsigned tag = file[entry] | file[entry + 1] << 8;
      if (tag == 256 || tag == 257) tiff_detail::set32(file, entry + 8, tag == 256 ? width : height);
    }
    return file;
  };
  DecodeBudget small;
  small.workingBytesAlwaysAllowed = std::uint64_t{64} << 20;
  const char* tooMuch = "far more than a file of its size can need";
  // AddressSanitizer's shadow adds an eighth to what is touched.
  const long withinBudget = 64 * kMegabyte * 9 / 8 + 2 * kMegabyte;
  struct SizeCase {
    const char* name;
    Bytes file;
    DecodeBudget budget;
    int kind;
    const char* said;
    long maxGrownKilobytes;
  };
  const SizeCase cases[] = {
      {"RGB 8, 32767 x 32767 in a few kilobytes", claiming(32767, 32767), DecodeBudget{}, kTooLarge, "it is too large",
       16 * kMegabyte},
      {"RGB 8, 16000 x 16000 in a few kilobytes", claiming(16000, 16000), DecodeBudget{}, kTooLarge, "claims",
       16 * kMegabyte},
      {"RGB 8, 40000 x 16", claiming(40000, 16), DecodeBudget{}, kTooLarge, "it is too large", 16 * kMegabyte},
      {"RGB 8, 7992 x 8000 under 1 MB", zeros(7992, 8000, 3, 8, 64), DecodeBudget{}, kTooLarge, "claims",
       16 * kMegabyte},
      {"float RGBA, 7992 x 8000", floatTiffClaiming(7992, 8000), DecodeBudget{}, kUnsupported, "32-bit",
       16 * kMegabyte},
      {"RGB 8, 2000 x 4000, strips of 64 rows, 64 MB", zeros(2000, 4000, 3, 8, 64), small, kLoads, "2000x4000",
       withinBudget},
      {"RGB 16, 2300 x 2400, 64 MB", zeros(2300, 2400, 3, 16, 64), small, kLoads, "2300x2400", withinBudget},
      {"RGB 16, 2300 x 2400, one strip, 64 MB", zeros(2300, 2400, 3, 16, 0), small, kTooLarge, tooMuch, 16 * kMegabyte},
      {"RGB 8, 5000 x 4500, 64 MB", zeros(5000, 4500, 3, 8, 64), small, kTooLarge, tooMuch, 16 * kMegabyte},
      {"RGB 8, 1500 x 2000, one strip, 64 MB", zeros(1500, 2000, 3, 8, 0), small, kLoads, "1500x2000", withinBudget},
      {"RGB 8, 2700 x 2700, one strip, 64 MB", zeros(2700, 2700, 3, 8, 0), small, kTooLarge, tooMuch, 16 * kMegabyte},
      // libjpeg would keep 67 MB of coefficients and walk 96 scans of
      // 524,176 blocks, 63 decisions each (over 10 s): refused from the
      // strip's markers.
      {"JPEG, arithmetic, 5792 x 5792, 96 refinement scans", tiffOfArithmeticRefinements(5792, 96), DecodeBudget{},
       kTooLarge, "far more work to decode", 16 * kMegabyte},
      {"old-style JPEG, 5792 x 5792", oldStyleJpegTiff(5792), DecodeBudget{}, kUnsupported, "old-style JPEG",
       16 * kMegabyte},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.file.size(), 1000000u);
    const LoadEnd load = loadInChild([&] { return decodeTiff(c.file, c.budget); });
    ASSERT_NE(load.kind, -2) << "the load was killed or crashed";
    EXPECT_EQ(load.kind, c.kind) << load.said;
    EXPECT_NE(load.said.find(c.said), std::string::npos) << load.said;
    EXPECT_LE(load.grownKilobytes, c.maxGrownKilobytes);
  }
}

}  // namespace
}  // namespace zelvane
