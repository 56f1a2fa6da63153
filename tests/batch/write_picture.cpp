// Writes a test picture through Qt's image writers, for the formats the tests
// cannot write byte by byte (WebP, TIFF) and for PNG files with a real color
// profile: write_picture FORMAT FILE WIDTH HEIGHT [alpha] [srgb]
#include <QColorSpace>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);  // owns the writers' plugins
  if (argc < 5) {
    std::fputs("usage: write_picture FORMAT FILE WIDTH HEIGHT [alpha] [srgb]\n", stderr);
    return 2;
  }
  bool alpha = false, srgb = false;
  for (int i = 5; i < argc; ++i) {
    alpha = alpha || std::strcmp(argv[i], "alpha") == 0;
    srgb = srgb || std::strcmp(argv[i], "srgb") == 0;
  }
  QImage image(std::atoi(argv[3]), std::atoi(argv[4]), alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  // Hues all round in a gradient, and a fading alpha: every class has pixels.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixelColor(x, y,
                          QColor::fromHsv(360 * x / image.width() % 360, 255, 255 - 200 * y / image.height(),
                                          alpha ? 255 - 255 * x / image.width() : 255));
  if (srgb) image.setColorSpace(QColorSpace::SRgb);
  QImageWriter writer(QString::fromLocal8Bit(argv[2]), argv[1]);
  writer.setQuality(90);
  if (writer.write(image)) return 0;
  std::fprintf(stderr, "write_picture: %s\n", qPrintable(writer.errorString()));
  return 1;
}
