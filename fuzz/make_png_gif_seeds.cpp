// Writes small seed files for the PNG and GIF fuzzers into DIR/png and
// DIR/gif: PNG of every color type and bit depth, interlaced or not, with
// tRNS, eXIf, iCCP, text and XMP chunks; GIF with global and local palettes,
// transparency, interlace, frames inside and past the screen, several frames.
// Made by the same writers the tests use (the GIF ones are giflib's encoder).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "support/exif_builder.h"
#include "support/gif_files.h"
#include "support/png_files.h"

namespace {

// An empty byte vector means a writer made nothing; that is reported on stderr, but the run
// carries on and the file is still created, empty.
void save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) std::cerr << "make_png_gif_seeds: " << path << " was not made\n";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every PNG layout shares one picture size, 9 by 7, odd in both directions, so no row or column
// count is a multiple of two.
zelvane::PngRecipe png(int depth, int colorType, bool interlaced) {
  zelvane::PngRecipe r;
  r.width = 9;
  r.height = 7;
  r.depth = depth;
  r.colorType = colorType;
  r.interlaced = interlaced;
  r.idatSize = 64;
  // Palette entries are capped at the smaller of 2^depth and 16: depth 1 gives 2 entries, depth 2
  // gives 4, depths 4 and 8 give 16. Each entry is three bytes with a red that steps by 16.
  if (colorType == 3) {
    for (int i = 0; i < (1 << depth) && i < 16; ++i) r.palette.insert(r.palette.end(), {std::uint8_t(16 * i), 40, 200});
    // Two transparency values, 0 and 128, go with the palette.
    r.transparency = {0, 128};
  }
  return r;
}

// The indices come from gifIndices for the frame's own width and height, so a frame larger or
// offset past the screen still has a full set of indices.
zelvane::GifFrame gifFrame(int left, int top, int width, int height, bool interlaced) {
  zelvane::GifFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.interlaced = interlaced;
  f.indices = zelvane::gifIndices(width, height, 8);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelvane;
  if (argc != 2) {
    std::cerr << "usage: make_png_gif_seeds DIR\n";
    return 2;
  }
  const std::filesystem::path pngFolder = std::filesystem::path(argv[1]) / "png";
  const std::filesystem::path gifFolder = std::filesystem::path(argv[1]) / "gif";
  std::filesystem::create_directories(pngFolder);
  std::filesystem::create_directories(gifFolder);

  struct Layout {
    int depth, colorType;
  };
  // There are fifteen color-type and depth pairs (types 0, 2, 3, 4 and 6). Each is written plain
  // and interlaced, giving thirty files named like c3-d4-i.png.
  const Layout layouts[] = {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {16, 0}, {8, 2}, {16, 2}, {1, 3},
                            {2, 3}, {4, 3}, {8, 3}, {8, 4}, {16, 4}, {8, 6}, {16, 6}};
  for (const Layout& layout : layouts)
    for (bool interlaced : {false, true})
      save(pngFolder / ("c" + std::to_string(layout.colorType) + "-d" + std::to_string(layout.depth) +
                        (interlaced ? "-i" : "") + ".png"),
           pngFileOf(png(layout.depth, layout.colorType, interlaced)));
  PngRecipe metadata = png(8, 2, false);
  // The first six bytes of buildExif's output are dropped, as make_jxl_seeds does for its
  // exifTiff, so the eXIf chunk starts at the byte after them.
  std::vector<std::uint8_t> exif = buildExif({.orientation = 6});
  metadata.before.push_back({"eXIf", PngBytes(exif.begin() + 6, exif.end())});
  // The iCCP layout is the profile name "icc", its null separator, and compression method 0,
  // followed by the zlib stream of 200 bytes of 'p'.
  PngBytes profile{'i', 'c', 'c', 0, 0};
  const PngBytes deflated = zlibCompressed(PngBytes(200, 'p'));
  profile.insert(profile.end(), deflated.begin(), deflated.end());
  metadata.before.push_back({"iCCP", profile});
  // The zTXt layout is the keyword "Comment", its null separator, and compression method 0,
  // followed by a fixed compressed stream.
  metadata.before.push_back(
      {"zTXt", PngBytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0, 0x78, 0x9C, 0x4B, 0x04, 0, 0, 0x62, 0, 0x62}});
  // The text is built by appending chars because a literal would end at its first null. The five
  // nulls are the keyword separator, compression flag 0, method 0, an empty language tag and an
  // empty translated keyword.
  const std::string xmp = std::string("XML:com.adobe.xmp") + '\0' + '\0' + '\0' + '\0' + '\0' + "<x:xmpmeta/>";
  metadata.after.push_back({"iTXt", PngBytes(xmp.begin(), xmp.end())});
  save(pngFolder / "metadata.png", pngFileOf(metadata));

  // The screen gets a global palette only when asked. A frame without its own palette then has
  // none at all, which is what local.gif relies on by giving its frame a palette.
  const auto screen = [](int width, int height, bool global, std::vector<GifFrame> frames) {
    GifRecipe r;
    r.width = width;
    r.height = height;
    if (global) r.palette = gifPalette(8);
    r.frames = std::move(frames);
    return r;
  };
  GifFrame local = gifFrame(0, 0, 9, 7, false);
  local.palette = gifPalette(8, 3);
  GifFrame transparent = gifFrame(2, 1, 5, 4, true);
  transparent.transparentIndex = 3;
  save(gifFolder / "global.gif", gifFileOf(screen(9, 7, true, {gifFrame(0, 0, 9, 7, false)})));
  save(gifFolder / "local.gif", gifFileOf(screen(9, 7, false, {local})));
  save(gifFolder / "transparent-interlaced.gif", gifFileOf(screen(9, 7, true, {transparent})));
  // The 5 by 3 frame at (2, 2) reaches x 7 and y 5 on a 4 by 4 screen, so it runs past the screen
  // on both axes.
  save(gifFolder / "past-the-screen.gif", gifFileOf(screen(4, 4, true, {gifFrame(2, 2, 5, 3, false)})));
  save(gifFolder / "frames.gif",
       gifFileOf(screen(9, 7, true, {gifFrame(0, 0, 9, 7, false), gifFrame(1, 1, 3, 3, true)})));
  return 0;
}
