#pragma once
// GIF files written by giflib's own encoder (EGif) for the tests: a logical
// screen with or without a global palette, frames with their own palettes,
// positions, interlace and transparent color. Also giflib's own decode of a
// file (DGifSlurp) drawn on its screen by the reader's rule, as the reference.
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace zelvane {

using GifBytes = std::vector<std::uint8_t>;

struct GifFrame {
  int left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
  std::vector<std::uint8_t> indices;  // rows top first, as shown
  std::vector<GifColorType> palette;  // its own; a power of two long, or empty
  int transparentIndex = NO_TRANSPARENT_COLOR;
};

struct GifRecipe {
  int width = 1, height = 1;
  std::vector<GifColorType> palette;  // global; a power of two long, or empty
  int background = 0;
  std::vector<GifFrame> frames;
};

// `count` colors that differ from each other and from gray.
inline std::vector<GifColorType> gifPalette(int count, int seed = 0) {
  std::vector<GifColorType> colors;
  for (int i = 0; i < count; ++i)
    colors.push_back({static_cast<GifByteType>(37 * i + seed), static_cast<GifByteType>(250 - 13 * i),
                      static_cast<GifByteType>(90 + 41 * i + seed)});
  return colors;
}

// Indices that vary from pixel to pixel, below `colors`.
inline std::vector<std::uint8_t> gifIndices(int width, int height, int colors) {
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
  std::uint32_t state = 777u + static_cast<std::uint32_t>(width * 13 + height);
  for (std::uint8_t& index : indices) {
    state = state * 1103515245u + 12345u;
    index = static_cast<std::uint8_t>((state >> 16) % static_cast<std::uint32_t>(colors));
  }
  return indices;
}

inline int gifWrite(GifFileType* gif, const GifByteType* bytes, int length) {
  auto& out = *static_cast<GifBytes*>(gif->UserData);
  out.insert(out.end(), bytes, bytes + length);
  return length;
}

inline ColorMapObject* gifMap(const std::vector<GifColorType>& colors) {
  return colors.empty() ? nullptr : GifMakeMapObject(static_cast<int>(colors.size()), colors.data());
}

inline GifBytes gifFileOf(const GifRecipe& recipe) {
  GifBytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, gifWrite, &error);
  if (!gif) return {};
  EGifSetGifVersion(gif, true);
  ColorMapObject* global = gifMap(recipe.palette);
  bool ok = EGifPutScreenDesc(gif, recipe.width, recipe.height, 8, recipe.background, global) == GIF_OK;
  for (const GifFrame& frame : recipe.frames) {
    if (frame.transparentIndex != NO_TRANSPARENT_COLOR) {
      GraphicsControlBlock control{};
      control.DisposalMode = DISPOSAL_UNSPECIFIED;
      control.DelayTime = 10;
      control.TransparentColor = frame.transparentIndex;
      GifByteType extension[4];
      const std::size_t length = EGifGCBToExtension(&control, extension);
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK;
    }
    ColorMapObject* local = gifMap(frame.palette);
    ok = ok &&
         EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, local) == GIF_OK;
    // EGifPutLine takes the rows in the order they are stored: by pass.
    std::vector<int> order;
    if (frame.interlaced) {
      const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < frame.height; y += step[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < frame.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> row(frame.indices.begin() + static_cast<std::ptrdiff_t>(y) * frame.width,
                                    frame.indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * frame.width);
      ok = ok && EGifPutLine(gif, row.data(), frame.width) == GIF_OK;
    }
    GifFreeMapObject(local);
  }
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(global);
  return ok ? out : GifBytes{};
}

// A 16 x 16 frame whose data goes on with `codeBytes` more bytes of LZW codes
// past its last pixel: minimum code size 7, so that every code is one byte
// while a clear code comes every 126 codes.
inline GifBytes frameWithLzwTail(std::size_t codeBytes) {
  GifBytes gif{'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0xF6, 0, 0};
  for (int i = 0; i < 128; ++i) gif.insert(gif.end(), {std::uint8_t(2 * i), std::uint8_t(255 - i), 7});
  gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 16, 0, 16, 0, 0, 7});
  GifBytes codes;
  for (std::size_t i = 0; codes.size() < 256 + codeBytes; ++i)
    codes.push_back(i % 126 == 0 ? 128 : static_cast<std::uint8_t>(i % 128));
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, codes.size() - at);
    gif.push_back(static_cast<std::uint8_t>(length));
    gif.insert(gif.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
               codes.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
  gif.insert(gif.end(), {0, 0x3B});
  return gif;
}

// A picture as R,G,B,A rows.
struct GifPixels {
  int width = 0, height = 0;
  bool alpha = false;
  std::vector<std::uint8_t> rgba;
};

struct GifReading {
  const GifBytes* bytes;
  std::size_t at = 0;
};

inline int gifRead(GifFileType* gif, GifByteType* out, int length) {
  auto& reading = *static_cast<GifReading*>(gif->UserData);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(length), reading.bytes->size() - reading.at);
  std::copy_n(reading.bytes->data() + reading.at, count, out);
  reading.at += count;
  return static_cast<int>(count);
}

// giflib's first frame (DGifSlurp reads every frame and puts interlaced rows
// in place) on the screen grown to hold it: the frame's transparent color
// and the screen around it 0,0,0,0 when it has one, else the screen the
// global background color (or black); an index past the palette black.
inline GifPixels giflibFirstFrame(const GifBytes& file) {
  GifReading reading{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reading, gifRead, &error);
  if (!gif) return {};
  GifPixels out;
  if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
    const SavedImage& image = gif->SavedImages[0];
    const GifImageDesc& frame = image.ImageDesc;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, 0, &control);
    out.alpha = control.TransparentColor != NO_TRANSPARENT_COLOR;
    out.width = std::max(gif->SWidth, frame.Left + frame.Width);
    out.height = std::max(gif->SHeight, frame.Top + frame.Height);
    std::array<std::uint8_t, 4> background{0, 0, 0, 255};
    if (out.alpha) background = {0, 0, 0, 0};
    else if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
      const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
      background = {c.Red, c.Green, c.Blue, 255};
    }
    for (int i = 0; i < out.width * out.height; ++i)
      out.rgba.insert(out.rgba.end(), background.begin(), background.end());
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    for (int y = 0; y < frame.Height; ++y)
      for (int x = 0; x < frame.Width; ++x) {
        const int index = image.RasterBits[static_cast<std::size_t>(y) * frame.Width + x];
        std::uint8_t* p = out.rgba.data() + 4 * (static_cast<std::size_t>(frame.Top + y) * out.width + frame.Left + x);
        if (out.alpha && index == control.TransparentColor) std::fill(p, p + 4, 0);
        else if (map && index < map->ColorCount)
          p[0] = map->Colors[index].Red, p[1] = map->Colors[index].Green, p[2] = map->Colors[index].Blue, p[3] = 255;
        else p[0] = p[1] = p[2] = 0, p[3] = 255;
      }
  }
  DGifCloseFile(gif, &error);
  return out;
}

}  // namespace zelvane
