// Writes small seed files for the Qt-reader fuzzer: PNG of every color type
// and bit depth, a two-frame GIF, WebP (lossy and lossless, with and without
// alpha) and TIFF (with and without alpha).
// Usage: make_qt_seeds <folder>   (creates <folder>/qt)
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui/format_files.h"

namespace {

// The bytes are written without checking, so a failed encode from written() still leaves a file,
// possibly empty.
void save(const std::filesystem::path& path, const zelvane::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Encodes into an in-memory buffer through Qt's writer for the named format. If no writer takes
// the image, a note goes to stderr and whatever the buffer holds is returned and saved anyway.
zelvane::Bytes written(const QImage& image, const char* format, int quality) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  if (!writer.write(image)) std::fprintf(stderr, "make_qt_seeds: no %s writer\n", format);
  const QByteArray data = buffer.data();
  return zelvane::Bytes(data.begin(), data.end());
}

QImage gradient(int width, int height, bool alpha) {
  // At 16 by 16, red and green step by 16 up to 240. Alpha x * 30 passes 255 from x = 9 on (270),
  // and qRgba keeps only its low eight bits, so alpha wraps there.
  QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(x * 16, y * 16, (x + y) * 8, alpha ? x * 30 : 255));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_qt_seeds <folder>\n", stderr);
    return 2;
  }
  // Qt finds its image-format plugins, WebP and TIFF among them, through the application, so it
  // must exist before any QImageWriter is made.
  QCoreApplication application(argc, argv);
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "qt";
  std::filesystem::create_directories(folder);
  using zelvane::Bytes;
  // Each PNG here is two pixels wide and one high. Two RGB pixels take six bytes at 8 bits and
  // twelve at 16, each sample given as two equal bytes.
  const Bytes rgb{200, 10, 30, 0, 128, 255};
  const Bytes rgb16{200, 200, 10, 10, 30, 30, 0, 0, 128, 128, 255, 255};
  save(folder / "rgb8.png", zelvane::pngFile(2, 1, 8, 2, {rgb}));
  save(folder / "rgba8.png", zelvane::pngFile(2, 1, 8, 6, {{200, 10, 30, 255, 0, 128, 255, 64}}));
  save(folder / "rgb16.png", zelvane::pngFile(2, 1, 16, 2, {rgb16}));
  save(folder / "gray8.png", zelvane::pngFile(2, 1, 8, 0, {{17, 240}}));
  save(folder / "grayalpha16.png", zelvane::pngFile(2, 1, 16, 4, {{0, 17, 255, 255, 0, 240, 0, 100}}));
  save(folder / "palette.png", zelvane::pngFile(2, 1, 8, 3, {{1, 0}}, {200, 10, 30, 0, 128, 255}, {255, 0}));
  // At 2 bits per index, one byte holds a 4-pixel row. 0x1B reads as indices 0, 1, 2, 3 and 0xE4
  // as 3, 2, 1, 0, over a four-entry palette of twelve bytes.
  save(folder / "palette2.png",
       zelvane::pngFile(4, 2, 2, 3, {{0x1B}, {0xE4}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  save(folder / "frames.gif", zelvane::gifFile());
  save(folder / "compressed.png", written(gradient(16, 16, true), "png", 50));
  save(folder / "lossy.webp", written(gradient(16, 16, false), "webp", 50));
  save(folder / "lossless-alpha.webp", written(gradient(16, 16, true), "webp", 100));
  save(folder / "plain.tif", written(gradient(16, 16, false), "tiff", 100));
  save(folder / "alpha.tif", written(gradient(16, 16, true), "tiff", 100));
  return 0;
}
