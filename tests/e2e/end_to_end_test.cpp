// The real program on its own X display, used as a person would: open a
// picture by typing its path into the open dialog, tick Red, press Test, look
// at the preview on the screen, save under a typed name and decode the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "formats/picture_file.h"
#include "support/bmp_writer.h"
#include "support/control_names.h"
#include "support/exif_builder.h"
#include "support/heif_fixtures.h"
#include "support/jpeg_fixtures.h"
#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"
#include "ui/window_layout.h"
#include "x_session.h"

namespace zelvane {
namespace {

using testing_support::ScreenShot;
using testing_support::waitUntil;
using testing_support::XSession;
using namespace std::chrono_literals;

struct Point {
  int x, y;
};

// Where to click a control on the screen, for a window whose client area
// starts at `origin`: the middle of a button, the box of a check box (a check
// box takes clicks on its box and caption only, not on the rest of its width).
Point clickPointOf(ControlId controlId, Point origin) {
  for (const ControlLayout& c : mainWindowControls()) {
    if (c.id != controlId) continue;
    const int x = c.kind == ControlKind::CheckBox ? c.x + 8 : c.x + c.width / 2;
    return {origin.x + x, origin.y + c.y + c.height / 2};
  }
  ADD_FAILURE() << "no control " << controlId;
  return origin;
}

// Where the window's client area starts on the screen; x = -1 when unknown.
Point clientOrigin(const XSession& x, const std::string& window) {
  const std::string geometry = x.run("xdotool getwindowgeometry --shell " + window);
  Point origin{-1, -1};
  if (geometry.find("X=") == std::string::npos || geometry.find("Y=") == std::string::npos) return origin;
  std::sscanf(geometry.c_str() + geometry.find("X="), "X=%d", &origin.x);
  std::sscanf(geometry.c_str() + geometry.find("Y="), "Y=%d", &origin.y);
  return origin;
}

void clickControl(const XSession& x, ControlId control, Point origin) {
  const Point p = clickPointOf(control, origin);
  x.run("xdotool mousemove --sync " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
}

// Types into the dialog once it has the keyboard, then waits for it to go.
void answerDialog(const XSession& x, const std::string& title, const std::string& typed) {
  const std::string dialog = x.waitForWindow("^" + title + "$", 20);
  ASSERT_FALSE(dialog.empty()) << "no dialog \"" << title << "\"";
  x.run("xdotool windowfocus --sync " + dialog);
  x.run("xdotool type --delay 10 '" + typed + "'");
  x.run("xdotool key Return");
  EXPECT_TRUE(waitUntil([&] { return !x.windowVisible("^" + title + "$"); }, 20s))
      << "dialog \"" << title << "\" stayed open";
}

// Where the preview on the screen differs from the picture, as a message;
// "" when every pixel matches.
std::string previewDifference(const XSession& x, Point at, const Pixels& expected) {
  const ScreenShot shot = x.screenShot(at.x, at.y, expected.width, expected.height);
  if (shot.width != expected.width || shot.height != expected.height) return "the screen could not be read";
  int differing = 0;
  std::string first;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      const std::uint32_t seen = shot.at(x, y);
      if (seen == expected.at(x, y)) continue;
      if (differing++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): 0x%06X on screen, 0x%06X expected", x, y, seen,
                      expected.at(x, y));
        first = text;
      }
    }
  }
  return differing ? std::to_string(differing) + " pixels differ, " + first : "";
}

TEST(EndToEnd, OpenTickRedTestAndSave) {
  const ScratchFolder folder;
  const std::filesystem::path root = folder.path();
  XSession x;
  ASSERT_TRUE(x.running()) << "Xvfb did not start";
  // Fits the preview box, so what the screen shows is the picture itself.
  const Pixels picture = blockPixels(208, 144);
  const std::string picturePath = (root / "flowers.bmp").string();
  const Picture written = pictureOf(picture);
  writeFile(picturePath, bmpFileOf(written.row(0), written.width(), written.height()));

  ASSERT_GT(x.start(ZELVANE_BINARY, root.string()), 0);
  const std::string window = x.waitForWindow("^Zelvane v 0.1 $", 30);
  ASSERT_FALSE(window.empty()) << "the main window did not appear";
  const Point origin = clientOrigin(x, window);
  ASSERT_GE(origin.x, 0);
  auto click = [&](ControlId control) { clickControl(x, control, origin); };
  auto answer = [&](const std::string& title, const std::string& typed) { answerDialog(x, title, typed); };

  click(BrowseButton);
  answer("SELECT IMAGE", picturePath);
  const Point previewAt{origin.x + 380, origin.y + 40};
  std::string difference;
  EXPECT_TRUE(waitUntil([&] { return (difference = previewDifference(x, previewAt, picture)).empty(); }, 10s))
      << "opened preview: " << difference;

  click(KeepRed);
  click(TestButton);
  FilterSettings redOnly;
  redOnly.keep[static_cast<int>(ColorClass::Red)] = true;
  const Pixels expected = filtered(picture, redOnly);
  EXPECT_TRUE(waitUntil([&] { return (difference = previewDifference(x, previewAt, expected)).empty(); }, 10s))
      << "tested preview: " << difference;

  click(SaveButton);
  const std::filesystem::path saved = root / "red only.jpg";
  answer("Please select the file to save", (root / "red only").string());
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(saved); }, 20s)) << "nothing was saved";
  expectDecodesClose(saved.string(), expected);
}

// A phone held upright stores its photo sideways and says how to turn it: a
// JPEG in EXIF (orientation 6: turn a quarter clockwise), a HEIC in its irot
// box. Stored 800 x 600 in quadrants (red, green above; blue, yellow below),
// it is a 600 x 800 portrait, and its preview fits the box as 221 x 295.
struct Rgb {
  int r, g, b;
};
const Rgb kRed{220, 30, 30}, kGreen{30, 200, 30}, kBlue{30, 30, 220}, kYellow{230, 220, 40};

Bytes sidewaysQuadrants() {
  Bytes samples;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const Rgb c = y < 300 ? (x < 400 ? kRed : kGreen) : (x < 400 ? kBlue : kYellow);
      samples.insert(samples.end(),
                     {static_cast<std::uint8_t>(c.r), static_cast<std::uint8_t>(c.g), static_cast<std::uint8_t>(c.b)});
    }
  return samples;
}

// Opens the photo in the real window through the open dialog and checks the
// preview on the screen.
void expectPreviewUpright(const std::string& root, const std::string& photoPath) {
  XSession x;
  ASSERT_TRUE(x.running()) << "Xvfb did not start";
  ASSERT_GT(x.start(ZELVANE_BINARY, root), 0);
  const std::string window = x.waitForWindow("^Zelvane v 0.1 $", 30);
  ASSERT_FALSE(window.empty()) << "the main window did not appear";
  const Point origin = clientOrigin(x, window);
  ASSERT_GE(origin.x, 0);
  clickControl(x, BrowseButton, origin);
  answerDialog(x, "SELECT IMAGE", photoPath);

  // Upright, the stored left column is the top row: blue, red above; yellow,
  // green below. Each is checked in the middle of its quadrant, and the
  // preview ends at 221 x 295.
  const Point box{origin.x + 380, origin.y + 40};
  auto near = [](std::uint32_t seen, Rgb want) {
    const int r = static_cast<int>(seen & 0xFF), g = static_cast<int>((seen >> 8) & 0xFF),
              b = static_cast<int>((seen >> 16) & 0xFF);
    return std::abs(r - want.r) <= 12 && std::abs(g - want.g) <= 12 && std::abs(b - want.b) <= 12;
  };
  struct Probe {
    int x, y;
    Rgb want;
  };
  const Probe quadrants[] = {{55, 74, kBlue}, {165, 74, kRed}, {55, 221, kYellow}, {165, 221, kGreen}};
  std::string seen;
  const bool upright = waitUntil(
      [&] {
        const ScreenShot shot = x.screenShot(box.x, box.y, 380, 295);
        if (shot.width != 380) return false;
        seen.clear();
        bool all = true;
        for (const Probe& p : quadrants) {
          char text[48];
          std::snprintf(text, sizeof text, "(%d, %d) 0x%06X; ", p.x, p.y, shot.at(p.x, p.y));
          seen += text;
          all = all && near(shot.at(p.x, p.y), p.want);
        }
        // The last column and row of the preview are the picture's, the next
        // column is the window's own background (the box's far corner).
        all = all && near(shot.at(220, 294), kGreen) && shot.at(221, 150) == shot.at(379, 294) &&
              !near(shot.at(221, 150), kGreen) && !near(shot.at(221, 150), kRed);
        return all;
      },
      10s);
  EXPECT_TRUE(upright) << "preview seen: " << seen;
}

TEST(EndToEnd, SidewaysPhonePhotoPreviewsUpright) {
  const ScratchFolder folder;
  JpegRecipe recipe;
  recipe.width = 800;
  recipe.height = 600;
  recipe.quality = 95;
  ExifRecipe exif;
  exif.orientation = 6;
  recipe.markers.push_back({JPEG_APP0 + 1, buildExif(exif)});
  const std::string photoPath = folder.file("portrait.jpg");
  writeFile(photoPath, makeJpeg(recipe, sidewaysQuadrants()));
  expectPreviewUpright(folder.path(), photoPath);
}

TEST(EndToEnd, SidewaysHeicPreviewsUpright) {
  const ScratchFolder folder;
  const std::string photoPath = folder.file("portrait.heic");
  const Bytes heic = heifWithOrientation(800, 600, false, sidewaysQuadrants(), 6, false, 95);
  ASSERT_FALSE(heic.empty());
  writeFile(photoPath, heic);
  expectPreviewUpright(folder.path(), photoPath);
}

}  // namespace
}  // namespace zelvane
