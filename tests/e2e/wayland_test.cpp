// The real program on Wayland: weston runs as the compositor (in a window of
// a private Xvfb, whose keyboard is how keys reach it), the program draws
// through Qt's Wayland plugin with Qt's own decorations. It opens a picture
// named on the command line; Space ticks Red (the first control to take the
// keyboard), Ctrl+T tests and Ctrl+S saves under a typed name. The saved
// file must be the batch's file for the same picture and classes, byte for
// byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/picture_files.h"
#include "support/pictures.h"
#include "support/scratch_folder.h"
#include "x_session.h"

namespace zelvane {
namespace {

using testing_support::ScreenShot;
using testing_support::waitUntil;
using testing_support::XSession;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1600, kScreenHeight = 1000;

struct Place {
  int x, y;
};

// Where the screen shows the whole picture, pixel for pixel.
std::optional<Place> findPicture(const ScreenShot& shot, const Pixels& picture) {
  if (shot.width < picture.width || shot.height < picture.height) return std::nullopt;
  for (int y = 0; y + picture.height <= shot.height; ++y) {
    for (int x = 0; x + picture.width <= shot.width; ++x) {
      if (shot.at(x, y) != picture.at(0, 0)) continue;
      bool all = true;
      for (int py = 0; py < picture.height && all; ++py)
        for (int px = 0; px < picture.width && all; ++px) all = shot.at(x + px, y + py) == picture.at(px, py);
      if (all) return Place{x, y};
    }
  }
  return std::nullopt;
}

std::string readAll(const std::string& path) {
  const Bytes bytes = readFile(path);
  return {bytes.begin(), bytes.end()};
}

TEST(Wayland, OpenFromTheCommandLineThenTestAndSaveByKeysWriteTheBatchsFile) {
  const ScratchFolder folder;
  const std::filesystem::path root = folder.path();
  XSession x;
  ASSERT_TRUE(x.running()) << "Xvfb did not start";

  // Weston's runtime folder is the test's own, with its own socket name.
  const std::string runtime = (root / "runtime").string();
  ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
  const std::string socket = "zelvane-test";
  const std::string westonLog = (root / "weston.log").string();
  const pid_t weston =
      x.start({"weston", "--backend=x11-backend.so", "--use-pixman", "--socket=" + socket,
               "--width=" + std::to_string(kScreenWidth - 40), "--height=" + std::to_string(kScreenHeight - 80),
               "--idle-time=0", "--log=" + westonLog},
              root.string(), {{"XDG_RUNTIME_DIR", runtime}});
  if (weston <= 0) GTEST_SKIP() << "weston cannot start: it is not installed";
  const bool listening =
      waitUntil([&] { return std::filesystem::exists(runtime + "/" + socket) || !x.stillRuns(weston); }, 30s);
  if (!listening || !x.stillRuns(weston)) GTEST_SKIP() << "weston cannot start here: " << readAll(westonLog);
  // weston's own X window, by the name it gives it (xdotool's search does
  // not see it).
  std::string compositor;
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::string windows = x.run("xwininfo -root -children");
        const std::size_t name = windows.find("\"Weston Compositor");
        if (name == std::string::npos) return false;
        const std::size_t line = windows.rfind('\n', name) + 1;
        compositor = windows.substr(line, windows.find(' ', windows.find("0x", line)) - line);
        compositor = compositor.substr(compositor.find("0x"));
        return true;
      },
      20s))
      << "weston's window did not appear";

  const Pixels picture = blockPixels(208, 144);
  const std::string picturePath = (root / "flowers.bmp").string();
  writeBmpFile(picturePath, picture);
  const pid_t program = x.start(
      {ZELVANE_BINARY, picturePath}, root.string(),
      {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", socket}, {"XDG_RUNTIME_DIR", runtime}});
  ASSERT_GT(program, 0);

  std::optional<Place> preview;
  ASSERT_TRUE(waitUntil(
      [&] {
        preview = findPicture(x.screenShot(0, 0, kScreenWidth, kScreenHeight), picture);
        return preview.has_value() || !x.stillRuns(program);
      },
      60s))
      << "the opened picture did not show";
  ASSERT_TRUE(preview) << "the program ended: " << readAll(westonLog);

  // The keys go to weston's window, and weston gives them to the program.
  x.run("xdotool windowfocus --sync " + compositor);
  auto key = [&](const std::string& keys) { x.run("xdotool key --delay 40 " + keys); };
  auto shows = [&](const Pixels& expected) {
    const ScreenShot shot = x.screenShot(preview->x, preview->y, expected.width, expected.height);
    return shot.width == expected.width && shot.pixels == expected.colors;
  };

  FilterSettings redOnly;
  redOnly.keep[static_cast<int>(ColorClass::Red)] = true;
  const Pixels expected = filtered(picture, redOnly);
  ASSERT_NE(expected.colors, picture.colors);
  key("space ctrl+t");
  EXPECT_TRUE(waitUntil([&] { return shows(expected); }, 20s)) << "Test did not show the red-only preview";

  // The save dialog takes the keyboard once it is up: it covers part of the
  // screen that did not change before.
  const ScreenShot before = x.screenShot(0, 0, kScreenWidth, kScreenHeight);
  key("ctrl+s");
  ASSERT_TRUE(waitUntil(
      [&] {
        const ScreenShot now = x.screenShot(0, 0, kScreenWidth, kScreenHeight);
        int changed = 0;
        for (std::size_t i = 0; i < now.pixels.size() && i < before.pixels.size(); ++i)
          changed += now.pixels[i] != before.pixels[i];
        return changed > 100 * 100;
      },
      20s))
      << "no save dialog appeared";
  const std::filesystem::path saved = root / "redonly.jpg";
  x.run("xdotool type --delay 20 '" + (root / "redonly").string() + "'");
  key("Return");
  ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(saved); }, 30s)) << "nothing was saved";

  int status = -1;
  x.run(std::string(ZELVANE_BINARY) + " --keep red --quiet --out '" + (root / "batch").string() + "' '" + picturePath +
            "'",
        &status);
  ASSERT_EQ(status, 0);
  const std::string batch = readAll((root / "batch" / "flowers.jpg").string());
  ASSERT_FALSE(batch.empty());
  EXPECT_TRUE(waitUntil([&] { return readAll(saved.string()) == batch; }, 10s))
      << "the window's file differs from the batch's";
}

}  // namespace
}  // namespace zelvane
