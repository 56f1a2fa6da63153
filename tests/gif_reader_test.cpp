// The GIF reader over giflib: the first frame on its screen equals giflib's
// own decode of it (global and local palettes, transparency, frames smaller
// or larger than the screen, interlace), a file cut short gives the rows it
// holds, broken files fail with a reason and print nothing, and whatever
// follows the first frame is never decoded.
#include "codec/gif_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gui/format_files.h"
#include "support/gif_files.h"
#include "support/load_in_child.h"
#include "support/stderr_capture.h"

namespace zelvane {
namespace {

// Kept in kilobytes so that 8 * kMegabyte compares directly with the child's grownKilobytes.
constexpr long kMegabyte = 1024;  // in kilobytes

// The pixel indices come from gifIndices over `colors` colors. Left and top place the frame on the
// screen, and they may push it past the screen's edge.
GifFrame frame(int left, int top, int width, int height, int colors, bool interlaced = false) {
  GifFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.interlaced = interlaced;
  f.indices = gifIndices(width, height, colors);
  return f;
}

GifRecipe screen(int width, int height, int globalColors, std::vector<GifFrame> frames, int background = 0) {
  GifRecipe r;
  r.width = width;
  r.height = height;
  // A count of 0 gives no global palette, so the frame's colors must come from a local palette.
  r.palette = globalColors ? gifPalette(globalColors) : std::vector<GifColorType>{};
  r.background = background;
  r.frames = std::move(frames);
  return r;
}

GifFrame withLocalPalette(GifFrame f, int colors) {
  f.palette = gifPalette(colors, 5);
  return f;
}

GifFrame withTransparent(GifFrame f, int index) {
  f.transparentIndex = index;
  return f;
}

// The file with its global palette taken out (giflib's encoder writes none
// without a palette).
GifBytes withoutPalettes(GifBytes gif) {
  // Byte 10 is the screen descriptor's packed field: bit 0x80 says a global palette follows, and
  // the low 3 bits N give 3 << (N + 1) bytes. For N = 3 that is 48 bytes, 16 colors. The palette
  // starts at 13, after the 6-byte signature and the 7-byte descriptor. Files too short or without
  // the flag come back unchanged.
  if (gif.size() < 13 || !(gif[10] & 0x80)) return gif;
  const std::size_t bytes = 3u << ((gif[10] & 7) + 1);
  gif.erase(gif.begin() + 13, gif.begin() + 13 + static_cast<std::ptrdiff_t>(bytes));
  // The flag is cleared as well, or a reader would take the image data that now follows as the
  // palette.
  gif[10] &= 0x7F;
  return gif;
}

struct FrameCase {
  const char* name;
  GifBytes file;
};

// Each file is written by giflib's encoder. The test below checks that the file is not empty, that
// is, that writing it succeeded.
std::vector<FrameCase> frameCases() {
  return {
      {"a global palette", gifFileOf(screen(7, 5, 16, {frame(0, 0, 7, 5, 16)}))},
      {"a local palette beside a global one", gifFileOf(screen(7, 5, 4, {withLocalPalette(frame(0, 0, 7, 5, 8), 8)}))},
      {"a local palette alone", gifFileOf(screen(7, 5, 0, {withLocalPalette(frame(0, 0, 7, 5, 8), 8)}))},
      {"a transparent color", gifFileOf(screen(7, 5, 8, {withTransparent(frame(0, 0, 7, 5, 8), 2)}))},
      {"a frame inside the screen on a background color", gifFileOf(screen(9, 8, 16, {frame(2, 3, 5, 4, 16)}, 11))},
      {"a frame inside the screen, transparent",
       gifFileOf(screen(9, 8, 16, {withTransparent(frame(2, 3, 5, 4, 16), 0)}))},
      {"a frame reaching past the screen", gifFileOf(screen(4, 4, 8, {frame(2, 2, 5, 3, 8)}))},
      {"an interlaced frame", gifFileOf(screen(9, 13, 16, {frame(0, 0, 9, 13, 16, true)}))},
      {"an interlaced frame, local palette and transparent",
       gifFileOf(screen(16, 9, 2, {withTransparent(withLocalPalette(frame(0, 0, 16, 9, 16, true), 16), 5)}))},
      {"an interlaced frame of 3 rows", gifFileOf(screen(5, 3, 4, {frame(0, 0, 5, 3, 4, true)}))},
      {"no palette at all", withoutPalettes(gifFileOf(screen(6, 2, 4, {frame(0, 0, 6, 2, 4)})))},
      {"two frames: the second is not shown",
       gifFileOf(screen(6, 4, 8, {frame(0, 0, 6, 4, 8), withTransparent(frame(1, 1, 3, 3, 2), 1)}))},
      {"the hand-written two-frame file of the window's tests", gifFile()},
  };
}

// The picture's pixels as R,G,B,A, alpha 255 when it has none.
std::vector<std::uint8_t> rgbaOf(const Picture& picture) {
  // Every pixel is widened to 4 bytes so that RGB and RGBA pictures compare byte for byte with
  // giflib's RGBA reference.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const std::uint8_t* p = picture.row(y) + static_cast<std::size_t>(x) * picture.bytesPerPixel();
      rgba.insert(rgba.end(), {p[0], p[1], p[2], picture.hasAlpha() ? p[3] : std::uint8_t{255}});
    }
  return rgba;
}

TEST(GifReader, TheFirstFrameEqualsGiflibsOwnDecode) {
  for (const FrameCase& c : frameCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.file.empty()) << "giflib did not write the file";
    const GifPixels reference = giflibFirstFrame(c.file);
    ASSERT_GT(reference.width, 0) << "giflib did not read the file";

    const Result<PictureHeader> header = readGifHeader(c.file);
    ASSERT_TRUE(header) << header.failure().reason;
    EXPECT_EQ(header->size, (PictureSize{reference.width, reference.height}));
    EXPECT_EQ(header->alpha, reference.alpha);
    // The peak must cover at least the file plus one decoded screen at 3 or 4 bytes per pixel. For
    // 7 x 5 without alpha that is the file's size + 105.
    EXPECT_GE(header->peakBytes,
              c.file.size() + std::uint64_t(reference.width) * reference.height * (reference.alpha ? 4 : 3));

    const Result<Picture> picture = decodeGif(c.file, DecodeBudget{});
    ASSERT_TRUE(picture) << picture.failure().reason;
    EXPECT_EQ(picture->size(), header->size);
    EXPECT_EQ(picture->hasAlpha(), reference.alpha);
    // A whole file must decode with no damage noted.
    EXPECT_EQ(picture->readNotes(), nullptr);
    const std::vector<std::uint8_t> pixels = rgbaOf(*picture);
    ASSERT_EQ(pixels.size(), reference.rgba.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
      ASSERT_EQ(int(pixels[i]), int(reference.rgba[i])) << "pixel " << i / 4 << ", sample " << i % 4;
  }
}

// Opaque 128 gray is what the cut-file test expects where the data ran out.
bool isGray(const std::uint8_t* pixel) {
  return pixel[0] == 128 && pixel[1] == 128 && pixel[2] == 128 && pixel[3] == 255;
}

TEST(GifReader, AFileCutShortGivesTheRowsItHoldsAndTheRestGray) {
  struct Case {
    const char* name;
    GifBytes whole;
  };
  const Case cases[] = {
      {"rows in order", gifFileOf(screen(40, 30, 16, {frame(0, 0, 40, 30, 16)}))},
      {"interlaced", gifFileOf(screen(40, 30, 16, {frame(0, 0, 40, 30, 16, true)}))},
      {"transparent, inside the screen", gifFileOf(screen(50, 40, 16, {withTransparent(frame(5, 4, 40, 30, 16), 3)}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GifPixels reference = giflibFirstFrame(c.whole);
    ASSERT_GT(reference.width, 0);
    // Keeps the first 60% of the bytes by integer arithmetic, so a 1000-byte file becomes 600
    // bytes. The cut lands inside the frame's data.
    const GifBytes cut(c.whole.begin(), c.whole.begin() + static_cast<std::ptrdiff_t>(c.whole.size() * 6 / 10));

    const Result<Picture> picture = decodeGif(cut, DecodeBudget{});
    ASSERT_TRUE(picture) << picture.failure().reason;
    // A cut file still loads, but carries a note that names the damage.
    ASSERT_NE(picture->readNotes(), nullptr);
    EXPECT_NE(picture->readNotes()->damage.find("its data ends before the picture does"), std::string::npos)
        << picture->readNotes()->damage;
    const std::vector<std::uint8_t> pixels = rgbaOf(*picture);
    ASSERT_EQ(pixels.size(), reference.rgba.size());
    // Every pixel is giflib's or gray, some of each; rows in order come
    // whole, the file's first, then the gray ones.
    std::size_t held = 0, gray = 0;
    bool pastTheFile = false;
    for (int y = 0; y < reference.height; ++y) {
      int rowGray = 0;
      for (int x = 0; x < reference.width; ++x) {
        const std::size_t i = 4 * (static_cast<std::size_t>(y) * reference.width + x);
        if (std::memcmp(pixels.data() + i, reference.rgba.data() + i, 4) == 0) ++held;
        else if (isGray(pixels.data() + i)) ++gray, ++rowGray;
        else ADD_FAILURE() << "pixel " << x << "," << y << " is neither giflib's nor gray";
      }
      // The order check runs only on the "rows in order" case. An interlaced frame fills rows in
      // passes, so its held rows and gray rows alternate.
      if (std::string(c.name) != "rows in order") continue;
      // A row with no gray pixel after a row that had some would mean the reader skipped data.
      if (rowGray == 0) EXPECT_FALSE(pastTheFile) << "row " << y << " of the file after a gray one";
      else pastTheFile = true;
    }
    EXPECT_GT(held, 0u);
    EXPECT_GT(gray, 0u);
  }
}

TEST(GifReader, BrokenFilesFailWithAReasonAndPrintNothing) {
  // An 8 x 8 screen with a 4-color global palette. The slices below are cut from it.
  const GifBytes good = gifFileOf(screen(8, 8, 4, {frame(0, 0, 8, 8, 4)}));
  ASSERT_FALSE(good.empty());
  // 13 bytes of signature and descriptor plus 4 * 3 palette bytes, then 0x3B, the end mark.
  GifBytes noFrame(good.begin(), good.begin() + 13 + 12);  // header, screen and its 4 colors
  noFrame.push_back(0x3B);
  GifBytes emptyFrame = noFrame;
  emptyFrame.pop_back();
  // The image separator 0x2C, then left 0, top 0, width 0, height 8, packed byte 0, LZW code size
  // 2, an empty sub-block, and the end mark.
  emptyFrame.insert(emptyFrame.end(), {0x2C, 0, 0, 0, 0, 0, 0, 8, 0, 0, 2, 0, 0x3B});  // 0 pixels wide
  // It starts with "GIF" but lacks "87a" or "89a", so it is expected to count as not a picture
  // rather than as damaged.
  const GifBytes text{'G', 'I', 'F', ' ', 'i', 's', ' ', 'n', 'o', 't', ' ', 'h', 'e', 'r', 'e'};
  struct Case {
    const char* name;
    GifBytes file;
    FailureKind kind;
  };
  const Case cases[] = {
      {"text", text, FailureKind::NotAPicture},
      {"the signature alone", GifBytes(good.begin(), good.begin() + 6), FailureKind::Damaged},
      {"cut inside the palette", GifBytes(good.begin(), good.begin() + 16), FailureKind::Damaged},
      {"no frame before the end mark", noFrame, FailureKind::Damaged},
      {"a frame 0 pixels wide", emptyFrame, FailureKind::Damaged},
      {"cut after the frame's header", GifBytes(good.begin(), good.begin() + 13 + 12 + 10), FailureKind::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Captures standard error for the whole scope, so anything giflib or the reader prints makes
    // the test fail.
    StderrCapture standardError;
    const Result<PictureHeader> header = readGifHeader(c.file);
    const Result<Picture> picture = decodeGif(c.file, DecodeBudget{});
    EXPECT_EQ(standardError.text(), "");
    ASSERT_FALSE(picture.ok());
    EXPECT_EQ(picture.failure().kind, c.kind) << picture.failure().reason;
    EXPECT_FALSE(picture.failure().reason.empty());
    EXPECT_EQ(picture.failure().reason.find('\n'), std::string::npos);
    // The header may still read when the damage lies past it. Only a failed header has to agree on
    // the kind.
    if (!header.ok()) {
      EXPECT_EQ(header.failure().kind, c.kind) << header.failure().reason;
    }
  }
}

// `count` frames of 1 x 1 after a first of 4 x 4.
GifBytes manyFrames(int count) {
  std::vector<GifFrame> frames{frame(0, 0, 4, 4, 4)};
  // The extra 1 x 1 frames sit at x = i % 4, so each one lies inside the 4 x 4 screen.
  for (int i = 0; i < count; ++i) frames.push_back(frame(i % 4, 0, 1, 1, 4));
  return gifFileOf(screen(4, 4, 4, frames));
}

// The file with its end mark replaced by bytes that are no GIF record.
GifBytes followedByJunk(GifBytes gif) {
  // The last byte giflib writes is the end mark, 0x3B. The 4096 bytes after it count up from 0x99
  // and wrap at 256.
  gif.pop_back();
  for (int i = 0; i < 4096; ++i) gif.push_back(static_cast<std::uint8_t>(0x99 + i));
  return gif;
}

// A screen of `side` x `side` in a few bytes.
GifBytes claiming(int side) {
  GifBytes gif = gifFileOf(screen(4, 4, 4, {frame(0, 0, 4, 4, 4)}));
  // Bytes 6 to 9 are the screen's width and height, little-endian: 16000 is 0x3E80, written 0x80
  // then 0x3E. The frame stays 4 x 4, so the file holds far too little data for the screen it
  // claims.
  gif[6] = static_cast<std::uint8_t>(side & 255);
  gif[7] = static_cast<std::uint8_t>(side >> 8);
  gif[8] = gif[6];
  gif[9] = gif[7];
  return gif;
}

// Files under 1 MB that would cost a decoder that reads on: each loads its
// first frame, whole, and reads nothing after it (junk after it is never
// met), or is refused from its header, in little memory.
TEST(GifReaderHostile, NothingAfterTheFirstFrameIsDecoded) {
  struct Case {
    const char* name;
    GifBytes file;
    int kind;
    const char* said;
  };
  // The files that load expect a kind of -1; the claimed screen expects TooLarge. `said` is a
  // piece of text the child's report must contain.
  const Case cases[] = {
      {"a 16 x 16 frame followed by 950 KB of LZW codes", frameWithLzwTail(950 * 1024), -1, "16x16"},
      {"20,000 frames after the first", manyFrames(20000), -1, "4x4"},
      {"junk after the first frame", followedByJunk(manyFrames(0)), -1, "4x4"},
      {"a screen of 16000 x 16000", claiming(16000), static_cast<int>(FailureKind::TooLarge), "far too little data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.file.size(), 1000000u);
    // The decode runs in a child process, so its memory growth can be measured and a crash does
    // not take down the test. Any damage note is turned into a failure, so a frame read only in
    // part does not pass as a load.
    const LoadEnd load = loadInChild([&]() -> Result<Picture> {
      Result<Picture> picture = decodeGif(c.file, DecodeBudget{});
      if (picture && picture->readNotes())
        return Failure{FailureKind::Damaged, "noted: " + picture->readNotes()->damage};
      return picture;
    });
    ASSERT_NE(load.kind, -2) << "the load was killed or crashed";
    EXPECT_EQ(load.kind, c.kind) << load.said;
    EXPECT_NE(load.said.find(c.said), std::string::npos) << load.said;
    // The child may grow by at most 8 MB while it decodes.
    EXPECT_LE(load.grownKilobytes, 8 * kMegabyte);
  }
}

}  // namespace
}  // namespace zelvane
