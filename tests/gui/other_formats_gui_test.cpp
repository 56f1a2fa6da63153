// PNG (every bit depth and color type a user meets), GIF (its first frame),
// WebP and TIFF through Qt's image readers: each gives the picture's exact
// pixels, 32-bit with its alpha when the file has transparency.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/picture_file.h"
#include "format_files.h"
#include "platform/qt/qt_image_formats.h"

namespace zelvane {
namespace {

struct Rgba {
  int r, g, b, a;
};

// Two pixels side by side: what a file holds and what the picture must show.
struct FormatCase {
  const char* name;
  Bytes file;
  bool alpha;
  std::vector<Rgba> expected;
  int tolerance = 0;  // for a writer that rounds through premultiplied colors
};

std::vector<FormatCase> pngCases() {
  // 16-bit samples are v * 257, which are exactly v in 8 bits.
  auto s16 = [](int v) { return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)}; };
  auto cat = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  return {
      {"8-bit RGB", pngFile(2, 1, 8, 2, {{200, 10, 30, 0, 128, 255}}), false, {{200, 10, 30, 255}, {0, 128, 255, 255}}},
      {"8-bit RGBA",
       pngFile(2, 1, 8, 6, {{200, 10, 30, 255, 0, 128, 255, 64}}),
       true,
       {{200, 10, 30, 255}, {0, 128, 255, 64}}},
      {"16-bit RGB",
       pngFile(2, 1, 16, 2, {cat({s16(200), s16(10), s16(30), s16(0), s16(128), s16(255)})}),
       false,
       {{200, 10, 30, 255}, {0, 128, 255, 255}}},
      {"16-bit RGBA",
       pngFile(2, 1, 16, 6, {cat({s16(200), s16(10), s16(30), s16(255), s16(0), s16(128), s16(255), s16(0)})}),
       true,
       {{200, 10, 30, 255}, {0, 128, 255, 0}}},
      {"8-bit gray", pngFile(2, 1, 8, 0, {{17, 240}}), false, {{17, 17, 17, 255}, {240, 240, 240, 255}}},
      {"16-bit gray",
       pngFile(2, 1, 16, 0, {cat({s16(17), s16(240)})}),
       false,
       {{17, 17, 17, 255}, {240, 240, 240, 255}}},
      {"8-bit gray with alpha",
       pngFile(2, 1, 8, 4, {{17, 255, 240, 100}}),
       true,
       {{17, 17, 17, 255}, {240, 240, 240, 100}}},
      {"16-bit gray with alpha",
       pngFile(2, 1, 16, 4, {cat({s16(17), s16(255), s16(240), s16(100)})}),
       true,
       {{17, 17, 17, 255}, {240, 240, 240, 100}}},
      {"palette",
       pngFile(2, 1, 8, 3, {{1, 0}}, {200, 10, 30, 0, 128, 255}),
       false,
       {{0, 128, 255, 255}, {200, 10, 30, 255}}},
      {"2-bit palette",
       pngFile(2, 1, 2, 3, {{0x10}}, {200, 10, 30, 0, 128, 255}),
       false,
       {{200, 10, 30, 255}, {0, 128, 255, 255}}},
      {"palette with transparency",
       pngFile(2, 1, 8, 3, {{1, 0}}, {200, 10, 30, 0, 128, 255}, {255, 0}),
       true,
       {{0, 128, 255, 0}, {200, 10, 30, 255}}},
  };
}

// `image` written by Qt's writer for `format`, losslessly where it can.
Bytes writtenBy(const QImage& image, const char* format) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(100);  // lossless WebP
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  const QByteArray data = buffer.data();
  return Bytes(data.begin(), data.end());
}

QImage twoPixels(bool alpha) {
  QImage image(2, 1, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  image.setPixel(0, 0, qRgba(200, 10, 30, 255));
  image.setPixel(1, 0, alpha ? qRgba(0, 128, 255, 64) : qRgb(0, 128, 255));
  return image;
}

void expectPicture(const FormatCase& c) {
  SCOPED_TRACE(c.name);
  const QtImageFormats formats;
  const Result<Picture> picture = decodePicture(c.file, {}, &formats);
  ASSERT_TRUE(picture.ok()) << picture.failure().reason;
  ASSERT_EQ(picture->size(), (PictureSize{static_cast<int>(c.expected.size()), 1}));
  EXPECT_EQ(picture->hasAlpha(), c.alpha);
  const std::uint8_t* p = picture->row(0);
  const int step = picture->hasAlpha() ? 4 : 3;
  for (std::size_t x = 0; x < c.expected.size(); ++x, p += step) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(p[0], c.expected[x].r, c.tolerance);
    EXPECT_NEAR(p[1], c.expected[x].g, c.tolerance);
    EXPECT_NEAR(p[2], c.expected[x].b, c.tolerance);
    if (c.alpha) {
      EXPECT_EQ(p[3], c.expected[x].a);
    }
  }
}

TEST(OtherFormatsGuiTest, EveryKindOfPngGivesItsExactPixels) {
  for (const FormatCase& c : pngCases()) expectPicture(c);
}

TEST(OtherFormatsGuiTest, AGifGivesItsFirstFrame) {
  expectPicture({"GIF", gifFile(), false, {{200, 10, 30, 255}, {0, 128, 255, 255}}});
}

TEST(OtherFormatsGuiTest, WebPAndTiffGiveTheirPixelsWithAndWithoutAlpha) {
  const std::vector<Rgba> opaque{{200, 10, 30, 255}, {0, 128, 255, 255}};
  const std::vector<Rgba> seeThrough{{200, 10, 30, 255}, {0, 128, 255, 64}};
  for (const char* format : {"webp", "tiff"}) {
    SCOPED_TRACE(format);
    expectPicture({"opaque", writtenBy(twoPixels(false), format), false, opaque});
    // Qt's WebP and TIFF writers store premultiplied colors: one step off.
    expectPicture({"with alpha", writtenBy(twoPixels(true), format), true, seeThrough, 1});
  }
}

TEST(OtherFormatsGuiTest, FormatsAreKnownByTheirContentAndNamedForTheDialog) {
  const QtImageFormats formats;
  EXPECT_EQ(formats.patterns(), "*.png *.gif *.webp *.tif *.tiff");
  EXPECT_EQ(formats.names(), "PNG, GIF, WebP, TIFF");
  // A cut-short PNG says why; text is no picture.
  Bytes cut = pngCases()[0].file;
  cut.resize(40);
  const Result<Picture> damaged = decodePicture(cut, {}, &formats);
  ASSERT_FALSE(damaged.ok());
  const Bytes text{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!'};
  const Result<Picture> none = decodePicture(text, {}, &formats);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.failure().kind, FailureKind::NotAPicture);
  EXPECT_EQ(none.failure().reason, "it is not a picture Zelvane reads (BMP, JPEG, PNG, GIF, WebP, TIFF)");
}

}  // namespace
}  // namespace zelvane
