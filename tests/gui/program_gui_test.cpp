// The real program, started as the user starts it, on the test's display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPalette>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include "format_files.h"
#include "gui_support.h"
#include "platform/qt/program_icon.h"
#include "support/scratch_folder.h"
#include "x_client.h"

namespace zelvane {
namespace {

TEST(ProgramGuiTest, ClosesWithExitCodeZeroWhenTheWindowSystemAsksTheWindowToClose) {
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(ZELVANE_BINARY, {});
  ASSERT_TRUE(program.waitForStarted(5000));
  const unsigned long window = findWindowByName("Zelvane v 0.1 ", 20000);
  ASSERT_NE(window, 0ul);
  // Still running: its loop answers the window system while nobody has asked
  // the window to close.
  EXPECT_TRUE(answersPing(window, 10000));
  EXPECT_EQ(program.state(), QProcess::Running);
  ASSERT_TRUE(sendDeleteWindow(window));
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

TEST(ProgramGuiTest, WithoutADisplayTheProgramSaysSoAndEndsWithOne) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  program.setProcessEnvironment(environment);
  program.start(ZELVANE_BINARY, {});
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
  EXPECT_TRUE(program.readAllStandardError().contains("no display"));
}

QProcessEnvironment withoutDisplay() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  return environment;
}

TEST(ProgramGuiTest, HelpAndVersionPrintAndEndWithZeroWithoutADisplay) {
  struct Case {
    QStringList arguments;
    const char* start;  // how the output starts
  };
  const Case cases[] = {
      {{"--help"}, "Usage: zelvane [QT-OPTION]... [FILE]\n"},
      {{"-platform", "xcb", "--help"}, "Usage: zelvane"},
      {{"--version"}, "zelvane 0.1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QProcess program;
    program.setProcessEnvironment(withoutDisplay());
    program.start(ZELVANE_BINARY, c.arguments);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardOutput().startsWith(c.start));
    EXPECT_EQ(program.readAllStandardError(), QByteArray());
  }
}

TEST(ProgramGuiTest, AMistakeOnTheCommandLineSaysWhatAndEndsWithTwo) {
  QProcess program;
  program.setProcessEnvironment(withoutDisplay());
  program.start(ZELVANE_BINARY, {"--frobnicate"});
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 2);
  EXPECT_EQ(program.readAllStandardError(),
            QByteArray("zelvane: unknown option '--frobnicate'\nTry 'zelvane --help' for more information.\n"));
}

QByteArray writtenBy(const QImage& image, const char* format) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(100);
  EXPECT_TRUE(writer.write(image)) << format;
  return buffer.data();
}

void writeBytes(const std::string& path, const QByteArray& bytes) {
  writeFile(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// The real program started with a picture on its command line shows that
// picture's preview at once; without a window manager its client area lies at
// (582, 17) and the preview at (380, 40) in it.
TEST(ProgramGuiTest, APictureOnTheCommandLineIsOpenedAndShownInEveryFormat) {
  const ScratchFolder folder;
  const QColor background = QApplication::palette().color(QPalette::Window);
  const QColor red(200, 10, 30), blue(0, 128, 255);
  QImage opaque(2, 1, QImage::Format_RGB32);
  opaque.setPixel(0, 0, red.rgb());
  opaque.setPixel(1, 0, blue.rgb());
  QImage seeThrough(2, 1, QImage::Format_ARGB32);
  seeThrough.setPixel(0, 0, red.rgb());
  seeThrough.setPixel(1, 0, qRgba(0, 0, 0, 0));
  auto s16 = [](int v) { return Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v)}; };
  Bytes deepRow;
  for (int v : {200, 10, 30, 0, 128, 255})
    for (std::uint8_t byte : s16(v)) deepRow.push_back(byte);
  const Bytes sixteenBitPng = pngFile(2, 1, 16, 2, {deepRow});
  const Bytes gif = gifFile();

  struct Case {
    const char* name;
    QByteArray bytes;
    QColor left, right;
  };
  const Case cases[] = {
      {"photo.bmp", writtenBy(opaque, "bmp"), red, blue},
      {"transparent.png", writtenBy(seeThrough, "png"), red, background},
      {"deep.png", QByteArray(reinterpret_cast<const char*>(sixteenBitPng.data()), qsizetype(sixteenBitPng.size())),
       red, blue},
      {"first frame.gif", QByteArray(reinterpret_cast<const char*>(gif.data()), qsizetype(gif.size())), red, blue},
      {"lossless.webp", writtenBy(opaque, "webp"), red, blue},
      {"scan.tif", writtenBy(opaque, "tiff"), red, blue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    writeBytes(path, c.bytes);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.setWorkingDirectory(QString::fromStdString(folder.path()));
    program.start(ZELVANE_BINARY, {"-platform", "xcb", c.name});  // a relative name, with a Qt option
    ASSERT_TRUE(program.waitForStarted(5000));
    const unsigned long window = findWindowByName("Zelvane v 0.1 ", 20000);
    ASSERT_NE(window, 0ul);
    const QPoint preview(582 + 380, 17 + 40);
    QColor left, right;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          left = screenPixel(preview);
          right = screenPixel(preview + QPoint(1, 0));
          return left == c.left && right == c.right;
        },
        10000))
        << "left " << left.name().toStdString() << " right " << right.name().toStdString();
    ASSERT_TRUE(sendDeleteWindow(window));
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
  }
}

bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

// `zelvane photo.jpg`: a 1520 x 1180 photo shows fitted to 380 x 295.
TEST(ProgramGuiTest, APhotoOnTheCommandLineShowsItsFittedPreview) {
  const ScratchFolder folder;
  QImage photo(1520, 1180, QImage::Format_RGB32);
  photo.fill(QColor(200, 10, 30));
  for (int y = 0; y < photo.height(); ++y)
    for (int x = photo.width() / 2; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(0, 128, 255));
  writeBytes(folder.file("photo.jpg"), writtenBy(photo, "jpeg"));
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(ZELVANE_BINARY, {QString::fromStdString(folder.file("photo.jpg"))});
  ASSERT_TRUE(program.waitForStarted(5000));
  const unsigned long window = findWindowByName("Zelvane v 0.1 ", 20000);
  ASSERT_NE(window, 0ul);
  const QPoint preview(582 + 380, 17 + 40);
  const QColor background = QApplication::palette().color(QPalette::Window);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return near(screenPixel(preview + QPoint(5, 5)), QColor(200, 10, 30)) &&
               near(screenPixel(preview + QPoint(374, 289)), QColor(0, 128, 255)) &&
               screenPixel(preview + QPoint(5, 295)) == background;
      },
      10000));
  ASSERT_TRUE(sendDeleteWindow(window));
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 0);
}

// The client area of the real program started with `arguments` and the
// environment's QT_SCALE_FACTOR at `scale`, read from the screen once the
// preview shows; without a window manager the client's corner is where the
// placement put the frame's.
QImage clientShot(const QStringList& arguments, int scale, QPoint corner) {
  QProcess program;
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_SCALE_FACTOR", QString::number(scale));
  program.setProcessEnvironment(environment);
  program.start(ZELVANE_BINARY, arguments);
  EXPECT_TRUE(program.waitForStarted(5000));
  const unsigned long window = findWindowByName("Zelvane v 0.1 ", 20000);
  EXPECT_NE(window, 0ul);
  QImage shot;
  const QColor background = QApplication::palette().color(QPalette::Window);
  (void)QTest::qWaitFor(
      [&] {
        QTest::qWait(300);  // let the window finish painting
        shot = QGuiApplication::primaryScreen()
                   ->grabWindow(0, corner.x(), corner.y(), 800 * scale, 380 * scale)
                   .toImage()
                   .convertToFormat(QImage::Format_RGB32);
        // The window painted (its corner in the window's color; a screen
        // without it is black there), and the preview drawn.
        return shot.pixelColor(2 * scale, 2 * scale) == background &&
               shot.pixelColor((380 + 5) * scale, (40 + 5) * scale) != background;
      },
      10000);
  sendDeleteWindow(window);
  program.waitForFinished(20000);
  EXPECT_EQ(program.exitCode(), 0);
  return shot;
}

// At QT_SCALE_FACTOR=2 the window is 1600 x 760 device pixels, and its
// screenshot halved (each 2 x 2 block averaged) matches the scale-1
// screenshot: the same controls at the same places, the differences only
// where text and lines are drawn anew at the finer scale.
TEST(ProgramGuiTest, AtScaleTwoTheHalvedScreenshotMatchesTheScaleOneScreenshot) {
  const ScratchFolder folder;
  QImage picture(1280, 960, QImage::Format_RGB32);  // larger than the box at both scales
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, qRgb(x * 255 / 1279, y * 255 / 959, ((x / 160 + y / 160) % 2) * 200));
  writeBytes(folder.file("picture.png"), writtenBy(picture, "png"));
  const QStringList arguments{QString::fromStdString(folder.file("picture.png"))};
  // The 1600 x 1000 screen is 800 x 500 at scale 2: the frame moves to x = 0.
  const QImage one = clientShot(arguments, 1, QPoint(582, 17));
  const QImage two = clientShot(arguments, 2, QPoint(0, 34));
  ASSERT_EQ(one.size(), QSize(800, 380));
  ASSERT_EQ(two.size(), QSize(1600, 760));
  int differing = 0;
  for (int y = 0; y < 380; ++y) {
    for (int x = 0; x < 800; ++x) {
      int worst = 0;
      const QColor a = one.pixelColor(x, y);
      int sum[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const QColor b = two.pixelColor(2 * x + dx, 2 * y + dy);
          sum[0] += b.red();
          sum[1] += b.green();
          sum[2] += b.blue();
        }
      }
      worst =
          std::max({std::abs(a.red() - sum[0] / 4), std::abs(a.green() - sum[1] / 4), std::abs(a.blue() - sum[2] / 4)});
      differing += worst > 64;  // a quarter of the range
    }
  }
  std::printf("pixels that differ by more than a quarter: %d of 304000\n", differing);
  EXPECT_LT(differing, 800 * 380 / 100) << differing << " of 304000 pixels differ by more than a quarter";
}

TEST(ProgramGuiTest, CommittedIconFileIsTheIconTheProgramDraws) {
  const QImage drawn = drawProgramIcon();
  const QImage committed = QImage(ZELVANE_SOURCE_DIR "/data/zelvane.png").convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(drawn.size(), QSize(48, 48));
  ASSERT_EQ(committed.size(), drawn.size()) << "run `make icon` after changing the icon";
  int worst = 0;
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 48; ++x) {
      const QRgb a = drawn.pixel(x, y), b = committed.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                        std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
    }
  }
  EXPECT_LE(worst, 2) << "run `make icon` after changing the icon";
}

TEST(ProgramGuiTest, IconIsARingOfSevenColorsOnAGrayWheel) {
  const QImage icon = drawProgramIcon();
  EXPECT_EQ(icon.depth(), 32);
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);  // transparent corner
  // Around the ring, clockwise from the top: red, orange, ..., blue, violet.
  struct Sample {
    const char* name;
    QPoint at;
    QRgb color;
  };
  const Sample samples[] = {
      {"red", {29, 12}, qRgb(230, 30, 30)},     {"orange", {36, 21}, qRgb(245, 140, 20)},
      {"green", {24, 36}, qRgb(40, 180, 60)},   {"blue", {11, 21}, qRgb(40, 80, 220)},
      {"violet", {18, 12}, qRgb(140, 50, 200)},
  };
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.name);
    const QRgb pixel = icon.pixel(sample.at);
    EXPECT_EQ(qAlpha(pixel), 255);
    EXPECT_NEAR(qRed(pixel), qRed(sample.color), 12);
    EXPECT_NEAR(qGreen(pixel), qGreen(sample.color), 12);
    EXPECT_NEAR(qBlue(pixel), qBlue(sample.color), 12);
  }
  // The wheel shows gray between the ring and its rim, and in its teeth.
  for (QPoint gray : {QPoint(24, 4), QPoint(4, 24), QPoint(24, 24 + 5)}) {
    const QRgb pixel = icon.pixel(gray);
    EXPECT_EQ(qAlpha(pixel), 255);
    EXPECT_EQ(qRed(pixel), qGreen(pixel));
    EXPECT_EQ(qGreen(pixel), qBlue(pixel));
  }
}

}  // namespace
}  // namespace zelvane
