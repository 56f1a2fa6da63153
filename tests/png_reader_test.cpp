// The PNG reader over libspng: every color type, bit depth and interlace
// gives what netpbm's pngtopam gives (16-bit samples rounded to 8; libspng's
// own decode where pngtopam is wrong), its
// metadata and orientation are kept, a file cut short or corrupt gives the
// rows it holds, broken files fail with a reason and print nothing, and text
// or metadata bombs cost neither time nor memory.
#include "codec/png_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/exif_builder.h"
#include "support/load_in_child.h"
#include "support/png_files.h"
#include "support/spoiling_holder.h"
#include "support/stderr_capture.h"

namespace zelvane {
namespace {

constexpr long kMegabyte = 1024;  // in kilobytes

PngRecipe recipe(int width, int height, int depth, int colorType, bool interlaced = false) {
  PngRecipe r;
  r.width = width;
  r.height = height;
  r.depth = depth;
  r.colorType = colorType;
  r.interlaced = interlaced;
  return r;
}

PngRecipe withPalette(PngRecipe r, int entries, int transparentEntries = 0) {
  for (int i = 0; i < entries; ++i)
    r.palette.insert(r.palette.end(), {std::uint8_t(40 * i + 3), std::uint8_t(255 - 30 * i), std::uint8_t(17 * i)});
  for (int i = 0; i < transparentEntries; ++i) r.transparency.push_back(std::uint8_t(60 * i));
  return r;
}

// A tRNS chunk naming the first pixel's color, so that some pixels are
// transparent.
PngRecipe withFirstPixelTransparent(PngRecipe r) {
  r.samples = pngSamples(r);
  const std::uint8_t* s = r.samples.data();
  if (r.colorType == 0) {
    const unsigned gray = r.depth == 16 ? (s[0] << 8 | s[1]) : (s[0] >> (8 - r.depth));
    r.transparency = {std::uint8_t(gray >> 8), std::uint8_t(gray)};
  } else if (r.depth == 16) {
    r.transparency.assign(s, s + 6);
  } else {
    r.transparency = {0, s[0], 0, s[1], 0, s[2]};
  }
  return r;
}

// The reference decode: pngtopam, or libspng's own whole-picture decode for
// a truecolor tRNS, which pngtopam of netpbm 11.1 reports and then ignores
// (it gives alpha 255 to the transparent color).
enum class Reference { Pngtopam, Libspng };

struct LayoutCase {
  const char* name;
  PngRecipe recipe;
  bool alpha;
  Reference reference = Reference::Pngtopam;
};

std::vector<LayoutCase> layoutCases() {
  return {
      {"RGB 8", recipe(13, 11, 8, 2), false},
      {"RGB 16", recipe(13, 11, 16, 2), false},
      {"RGBA 8", recipe(13, 11, 8, 6), true},
      {"RGBA 16", recipe(13, 11, 16, 6), true},
      {"gray 1", recipe(13, 11, 1, 0), false},
      {"gray 2", recipe(13, 11, 2, 0), false},
      {"gray 4", recipe(13, 11, 4, 0), false},
      {"gray 8", recipe(13, 11, 8, 0), false},
      {"gray 16", recipe(13, 11, 16, 0), false},
      {"gray+alpha 8", recipe(13, 11, 8, 4), true},
      {"gray+alpha 16", recipe(13, 11, 16, 4), true},
      {"palette 8", withPalette(recipe(13, 11, 8, 3), 7), false},
      {"palette 4 with tRNS", withPalette(recipe(13, 11, 4, 3), 9, 4), true},
      {"palette 1", withPalette(recipe(13, 11, 1, 3), 2), false},
      {"gray 8 with tRNS", withFirstPixelTransparent(recipe(13, 11, 8, 0)), true},
      {"gray 2 with tRNS", withFirstPixelTransparent(recipe(13, 11, 2, 0)), true},
      {"RGB 8 with tRNS", withFirstPixelTransparent(recipe(13, 11, 8, 2)), true, Reference::Libspng},
      {"RGB 16 with tRNS", withFirstPixelTransparent(recipe(13, 11, 16, 2)), true, Reference::Libspng},
      {"interlaced RGB 8", recipe(13, 11, 8, 2, true), false},
      {"interlaced RGBA 16", recipe(13, 11, 16, 6, true), true},
      {"interlaced palette 2 with tRNS", withPalette(recipe(13, 11, 2, 3, true), 4, 2), true},
      {"interlaced gray 1", recipe(13, 11, 1, 0, true), false},
      {"interlaced 1 x 1", recipe(1, 1, 8, 2, true), false},
      {"interlaced 1 x 9", recipe(1, 9, 8, 6, true), true},
      {"interlaced 9 x 2", recipe(9, 2, 16, 0, true), false},
      {"one IDAT chunk a byte",
       [] {
         PngRecipe r = recipe(5, 4, 8, 2);
         r.idatSize = 1;
         return r;
       }(),
       false},
  };
}

// The picture's pixels as R,G,B,A, alpha 255 when it has none.
PngBytes rgbaOf(const Picture& picture) {
  PngBytes rgba;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const std::uint8_t* p = picture.row(y) + static_cast<std::size_t>(x) * picture.bytesPerPixel();
      rgba.insert(rgba.end(), {p[0], p[1], p[2], picture.hasAlpha() ? p[3] : std::uint8_t{255}});
    }
  return rgba;
}

TEST(PngReader, EveryLayoutEqualsPngtopamOrLibspngsOwnDecode) {
  for (const LayoutCase& c : layoutCases()) {
    SCOPED_TRACE(c.name);
    const PngBytes file = pngFileOf(c.recipe);
    const RgbaPixels reference = c.reference == Reference::Pngtopam ? pngtopamOf(file) : libspngOf(file);
    ASSERT_EQ(reference.width, c.recipe.width) << "the reference did not read the file";

    const Result<PictureHeader> header = readPngHeader(file);
    ASSERT_TRUE(header) << header.failure().reason;
    EXPECT_EQ(header->size, (PictureSize{c.recipe.width, c.recipe.height}));
    EXPECT_EQ(header->alpha, c.alpha);
    EXPECT_EQ(header->bitsPerSample, c.recipe.depth);
    EXPECT_GE(header->peakBytes, file.size() + std::uint64_t(c.recipe.width) * c.recipe.height * (c.alpha ? 4 : 3));

    const Result<Picture> picture = decodePng(file, DecodeBudget{});
    ASSERT_TRUE(picture) << picture.failure().reason;
    EXPECT_EQ(picture->size(), header->size);
    EXPECT_EQ(picture->hasAlpha(), c.alpha);
    EXPECT_EQ(picture->readNotes(), nullptr);
    const PngBytes pixels = rgbaOf(*picture);
    ASSERT_EQ(pixels.size(), reference.rgba.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
      ASSERT_EQ(int(pixels[i]), int(reference.rgba[i])) << "pixel " << i / 4 << ", sample " << i % 4;
  }
}

// Where stored pixel (x, y) of a w x h picture lands upright, for the EXIF
// orientations, written out here once more from their definitions.
struct Landing {
  int x, y;
};
Landing uprightOf(int orientation, int w, int h, int x, int y) {
  switch (orientation) {
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {h - 1 - y, x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {y, w - 1 - x};
    default: return {x, y};
  }
}

PngBytes tiffOf(const ExifRecipe& exif) {
  const std::vector<std::uint8_t> app1 = buildExif(exif);
  return PngBytes(app1.begin() + 6, app1.end());
}

PngBytes textOf(const std::string& text) { return PngBytes(text.begin(), text.end()); }

// An iTXt chunk: keyword, compression flag and method, empty language tag
// and translated keyword, then the text, deflated when `compressed`.
PngBytes itxt(const std::string& keyword, const PngBytes& text, bool compressed) {
  PngBytes body = textOf(keyword);
  body.insert(body.end(), {0, std::uint8_t(compressed ? 1 : 0), 0, 0, 0});
  const PngBytes stored = compressed ? zlibCompressed(text) : text;
  body.insert(body.end(), stored.begin(), stored.end());
  return body;
}

PngBytes iccp(const PngBytes& profile) {
  PngBytes body = textOf("icc");
  body.insert(body.end(), {0, 0});
  const PngBytes stored = zlibCompressed(profile);
  body.insert(body.end(), stored.begin(), stored.end());
  return body;
}

TEST(PngReader, MetadataIsKeptAndTheExifOrientationApplied) {
  const PngBytes profile = textOf(std::string(300, 'p') + "a profile's bytes");
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>rated</x:xmpmeta>";
  struct Case {
    int orientation;
    bool interlaced;
    bool exifAfterData;
    bool compressedXmp;
  };
  const Case cases[] = {{1, false, false, false}, {3, false, true, true}, {6, false, false, true},
                        {8, true, false, false},  {5, true, true, true},  {2, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation) + (c.interlaced ? ", interlaced" : "") +
                 (c.exifAfterData ? ", eXIf after the data" : ""));
    PngRecipe r = recipe(5, 3, 8, 6, c.interlaced);
    const std::pair<std::string, PngBytes> exif{"eXIf", tiffOf({.orientation = std::uint16_t(c.orientation)})};
    (c.exifAfterData ? r.after : r.before).push_back(exif);
    r.before.push_back({"iCCP", iccp(profile)});
    r.before.push_back({"tEXt", textOf(std::string("Comment") + '\0' + "not kept")});
    r.after.push_back({"iTXt", itxt("XML:com.adobe.xmp", textOf(packet), c.compressedXmp)});
    const PngBytes file = pngFileOf(r);
    const RgbaPixels stored = pngtopamOf(file);
    ASSERT_EQ(stored.width, 5);

    const Result<Picture> picture = decodePng(file, DecodeBudget{});
    ASSERT_TRUE(picture) << picture.failure().reason;
    const bool turned = c.orientation >= 5;
    ASSERT_EQ(picture->width(), turned ? 3 : 5);
    ASSERT_EQ(picture->height(), turned ? 5 : 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        const Landing at = uprightOf(c.orientation, 5, 3, x, y);
        const std::uint8_t* got = picture->row(at.y) + 4 * at.x;
        EXPECT_EQ(0, std::memcmp(got, stored.rgba.data() + 4 * (5 * y + x), 4)) << x << "," << y;
      }
    ASSERT_NE(picture->metadata(), nullptr);
    const PhotoMetadata& metadata = *picture->metadata();
    EXPECT_EQ(metadata.exif, buildExif({.orientation = 1})) << "the EXIF block, set upright";
    EXPECT_EQ(metadata.icc, profile);
    const char name[] = "http://ns.adobe.com/xap/1.0/";
    PngBytes xmp(name, name + sizeof name);
    xmp.insert(xmp.end(), packet.begin(), packet.end());
    EXPECT_EQ(metadata.xmp, xmp);
    EXPECT_EQ(picture->readNotes(), nullptr);
  }
}

PngRecipe cutRecipe(int colorType, int depth, bool interlaced) {
  PngRecipe r = recipe(64, 48, depth, colorType, interlaced);
  r.idatSize = 1000;
  return r;
}

// The file with the bytes of its middle IDAT chunk turned into others, its
// CRC made to match again: a zlib stream that breaks part way.
PngBytes corruptedMiddle(const PngRecipe& r) {
  PngBytes file = pngFileOf(r);
  std::vector<std::size_t> idats;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = std::uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) idats.push_back(at);
    at += 12 + length;
  }
  const std::size_t at = idats[idats.size() / 2];
  const std::uint32_t length = std::uint32_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
  for (std::uint32_t i = 0; i < length; ++i) file[at + 8 + i] = static_cast<std::uint8_t>(0xA5 ^ (i * 37));
  const std::uint32_t crc = pngCrc(file.data() + at + 4, length + 4);
  for (int k = 0; k < 4; ++k) file[at + 8 + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  return file;
}

bool isGray(const std::uint8_t* pixel) {
  return pixel[0] == 128 && pixel[1] == 128 && pixel[2] == 128 && pixel[3] == 255;
}

TEST(PngReader, AFileCutShortOrCorruptGivesTheRowsItHoldsAndTheRestGray) {
  struct Case {
    const char* name;
    PngRecipe recipe;
    PngBytes file;  // empty: the recipe's file cut at 60%
    const char* damage;
  };
  const Case cases[] = {
      {"RGB 8", cutRecipe(2, 8, false), {}, "its data ends before the picture does"},
      {"RGBA 16", cutRecipe(6, 16, false), {}, "its data ends before the picture does"},
      {"palette 4", withPalette(cutRecipe(3, 4, false), 11, 3), {}, "its data ends before the picture does"},
      {"interlaced RGB 8", cutRecipe(2, 8, true), {}, "its data ends before the picture does"},
      {"a corrupt IDAT chunk", cutRecipe(2, 8, false), corruptedMiddle(cutRecipe(2, 8, false)), "its data is corrupt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PngBytes whole = pngFileOf(c.recipe);
    const RgbaPixels reference = pngtopamOf(whole);
    ASSERT_EQ(reference.width, c.recipe.width);
    PngBytes file = c.file;
    if (file.empty()) file.assign(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 6 / 10));

    const Result<Picture> picture = decodePng(file, DecodeBudget{});
    ASSERT_TRUE(picture) << picture.failure().reason;
    ASSERT_NE(picture->readNotes(), nullptr);
    EXPECT_NE(picture->readNotes()->damage.find(c.damage), std::string::npos) << picture->readNotes()->damage;
    const PngBytes pixels = rgbaOf(*picture);
    ASSERT_EQ(pixels.size(), reference.rgba.size());
    // Interlaced, each pixel is the file's or gray, some of each. Not
    // interlaced, the file's rows come first, then the gray ones (zlib may
    // give a row or two of its own from corrupt data before it stops).
    const int width = c.recipe.width;
    std::size_t held = 0, gray = 0;
    bool pastTheFile = false;
    for (int y = 0; y < c.recipe.height; ++y) {
      int rowHeld = 0, rowGray = 0;
      for (int x = 0; x < width; ++x) {
        const std::size_t i = 4 * (static_cast<std::size_t>(y) * width + x);
        if (std::memcmp(pixels.data() + i, reference.rgba.data() + i, 4) == 0) ++rowHeld;
        else if (isGray(pixels.data() + i)) ++rowGray;
        else if (c.recipe.interlaced) ADD_FAILURE() << "pixel " << x << "," << y << " is neither the file's nor gray";
      }
      held += rowHeld;
      gray += rowGray;
      if (c.recipe.interlaced) continue;
      if (rowHeld == width) EXPECT_FALSE(pastTheFile) << "row " << y << " of the file after one that is not";
      else pastTheFile = true;
      if (y == c.recipe.height - 1) {
        EXPECT_EQ(rowGray, width) << "the last row";
      }
    }
    EXPECT_GT(held, 0u);
    EXPECT_GT(gray, 0u);
  }
}

PngBytes withIhdrByte(std::size_t offset, std::uint8_t value) {
  PngBytes file = pngFileOf(recipe(4, 4, 8, 2));
  file[8 + 8 + offset] = value;
  const std::uint32_t crc = pngCrc(file.data() + 12, 17);
  for (int k = 0; k < 4; ++k) file[29 + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  return file;
}

TEST(PngReader, BrokenFilesFailWithAReasonAndPrintNothing) {
  const PngBytes good = pngFileOf(recipe(4, 4, 8, 2));
  PngBytes badCrc = good;
  badCrc[23] ^= 1;  // the IHDR's height
  PngBytes garbageData = good;
  for (std::size_t i = 41; i < good.size() - 16; ++i) garbageData[i] = 0xFF;  // the IDAT's zlib stream
  PngRecipe noPalette = recipe(4, 4, 8, 3);
  noPalette.samples.assign(16, 0);
  struct Case {
    const char* name;
    PngBytes file;
    FailureKind kind;
    bool headerFails;  // else only its data is broken
  };
  const Case cases[] = {
      {"text", textOf("hello, this is no picture"), FailureKind::NotAPicture, true},
      {"the signature alone", PngBytes(good.begin(), good.begin() + 8), FailureKind::Damaged, true},
      {"cut inside the IHDR", PngBytes(good.begin(), good.begin() + 20), FailureKind::Damaged, true},
      {"cut before the data", PngBytes(good.begin(), good.begin() + 33), FailureKind::Damaged, true},
      {"an IHDR whose CRC is wrong", badCrc, FailureKind::Damaged, true},
      {"a bit depth of 3", withIhdrByte(8, 3), FailureKind::Damaged, true},
      {"color type 5", withIhdrByte(9, 5), FailureKind::Damaged, true},
      {"a palette picture without a palette", pngFileOf(noPalette), FailureKind::Damaged, true},
      {"data that is not a zlib stream", garbageData, FailureKind::Damaged, false},
      {"40000 pixels wide", withIhdrByte(2, 0x9C) /* 0x9C40 */, FailureKind::TooLarge, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StderrCapture standardError;
    const Result<PictureHeader> header = readPngHeader(c.file);
    const Result<Picture> picture = decodePng(c.file, DecodeBudget{});
    EXPECT_EQ(standardError.text(), "");
    ASSERT_FALSE(picture.ok());
    EXPECT_EQ(picture.failure().kind, c.kind) << picture.failure().reason;
    EXPECT_FALSE(picture.failure().reason.empty());
    EXPECT_EQ(picture.failure().reason.find('\n'), std::string::npos);
    EXPECT_EQ(header.ok(), !c.headerFails);
    if (!header.ok()) {
      EXPECT_EQ(header.failure().kind, c.kind) << header.failure().reason;
    }
  }
}

// Files under 1 MB that hold gigabytes of text or metadata once inflated:
// each loads, its picture whole, in little memory: the text is never
// inflated, and a profile or XMP packet stops inflating at 4 MB and is left
// out with a warning.
TEST(PngReaderHostile, TextAndMetadataBombsLoadInLittleMemory) {
  PngRecipe xmpBomb = recipe(16, 16, 8, 2);
  xmpBomb.before.push_back({"iTXt", itxt("XML:com.adobe.xmp", PngBytes(std::size_t{16} << 20, ' '), true)});
  PngRecipe profileBomb = recipe(16, 16, 8, 2);
  profileBomb.before.push_back({"iCCP", iccp(PngBytes(std::size_t{16} << 20, 0))});
  struct Case {
    const char* name;
    PngBytes file;
    const char* warning;
  };
  const Case cases[] = {
      {"900 zTXt chunks of 1 MB of text each", ztxtBombPng(900), nullptr},
      {"an XMP packet of 16 MB", pngFileOf(xmpBomb), "its XMP packet is larger than 4 MB and is left out"},
      {"a color profile of 16 MB", pngFileOf(profileBomb), "its color profile is larger than 4 MB and is left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.file.size(), 1000000u);
    const LoadEnd load = loadInChild([&]() -> Result<Picture> {
      Result<Picture> picture = decodePng(c.file, DecodeBudget{});
      if (!picture) return picture;
      const ReadNotes* notes = picture->readNotes();
      const std::string warning = notes && !notes->warnings.empty() ? notes->warnings.front() : "";
      if (warning != (c.warning ? c.warning : "")) return Failure{FailureKind::Damaged, "warned: " + warning};
      return picture;
    });
    ASSERT_NE(load.kind, -2) << "the load was killed or crashed";
    EXPECT_EQ(load.kind, -1) << load.said;
    EXPECT_EQ(load.said, "16x16");
    EXPECT_LE(load.grownKilobytes, 24 * kMegabyte);
  }
}

// Row by row, the decode tells the holder of the file's bytes how far
// libspng has read: the holder's copy, spoilt behind that, decodes as the
// file does, and by the last row most of it is done with.
TEST(PngReader, TellsTheHolderOfItsBytesHowFarItHasRead) {
  PngBytes cut = pngFileOf(recipe(300, 200, 8, 2));
  cut.resize(cut.size() / 2);
  struct Case {
    const char* name;
    PngBytes file;
  };
  const Case cases[] = {
      {"RGB 8", pngFileOf(recipe(300, 200, 8, 2))},
      {"RGBA 16, interlaced", pngFileOf(recipe(300, 200, 16, 6, true))},
      {"palette 4 with tRNS", pngFileOf(withPalette(recipe(300, 200, 4, 3), 12, 5))},
      {"RGB 8, cut short", cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GT(farthestReadWhenSpoilt(decodePng, c.file), c.file.size() / 2);
  }
}

// Pictures as large as the budget allows, and a little more: what the
// header weighs is what the decode holds (AddressSanitizer's shadow adds an
// eighth), and a budget below it refuses the file before it is decoded.
TEST(PngReaderHostile, ADecodeHoldsNoMoreThanItsHeaderWeighs) {
  PngRecipe turnedInterlaced = recipe(1200, 900, 16, 6, true);
  turnedInterlaced.before.push_back({"eXIf", tiffOf({.orientation = 6})});
  struct Case {
    const char* name;
    PngBytes file;
  };
  const Case cases[] = {
      {"RGB 8, 1500 x 1500", pngFileOf(recipe(1500, 1500, 8, 2))},
      {"palette 8 with tRNS, 2000 x 1000", pngFileOf(withPalette(recipe(2000, 1000, 8, 3), 200, 100))},
      {"interlaced RGBA 16 turned a quarter, 1200 x 900", pngFileOf(turnedInterlaced)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<PictureHeader> header = readPngHeader(c.file);
    ASSERT_TRUE(header) << header.failure().reason;
    DecodeBudget budget;
    budget.workingBytesAlwaysAllowed = header->peakBytes;
    const LoadEnd load = loadInChild([&] { return decodePng(c.file, budget); });
    ASSERT_NE(load.kind, -2) << "the load was killed or crashed";
    EXPECT_EQ(load.kind, -1) << load.said;
    EXPECT_LE(load.grownKilobytes, long(header->peakBytes / 1024 * 9 / 8) + 2 * kMegabyte);

    budget.workingBytesAlwaysAllowed = header->peakBytes - 1;
    budget.workingBytesPerFileByte = 1;  // the file alone is less than its peak
    const Result<Picture> refused = decodePng(c.file, budget);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().kind, FailureKind::TooLarge);
  }
}

}  // namespace
}  // namespace zelvane
