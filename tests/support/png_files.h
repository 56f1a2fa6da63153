#pragma once
// PNG files of any color type, bit depth and interlace, made in the tests:
// the samples deflated by zlib, split into IDAT chunks of a chosen size, with
// any chunks before and after the picture data. Also the reference decode:
// `pngtopam -alphapam` (netpbm) of the file, at 8 bits.
#include <spng.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/png_writer.h"
#include "support/scratch_folder.h"

namespace zelvane {

using PngBytes = std::vector<std::uint8_t>;

struct PngRecipe {
  int width = 1;
  int height = 1;
  int depth = 8;
  int colorType = 2;  // 0 gray, 2 RGB, 3 palette, 4 gray+alpha, 6 RGBA
  bool interlaced = false;
  // Rows as stored, each padded to whole bytes, 16-bit samples big-endian;
  // empty: made up by pngSamples.
  PngBytes samples;
  PngBytes palette;       // PLTE body
  PngBytes transparency;  // tRNS body
  std::size_t idatSize = 8192;
  std::vector<std::pair<std::string, PngBytes>> before;  // chunks after IHDR (and PLTE)
  std::vector<std::pair<std::string, PngBytes>> after;   // chunks after the picture data
};

inline int pngChannels(int colorType) {
  switch (colorType) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

inline std::size_t pngRowBytes(const PngRecipe& r, int width) {
  return (static_cast<std::size_t>(width) * pngChannels(r.colorType) * r.depth + 7) / 8;
}

// Samples that vary from pixel to pixel (indices within the palette).
inline PngBytes pngSamples(const PngRecipe& r) {
  PngBytes samples(pngRowBytes(r, r.width) * static_cast<std::size_t>(r.height));
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(r.width * 31 + r.depth * 7 + r.colorType);
  for (std::uint8_t& s : samples) {
    state = state * 1103515245u + 12345u;
    s = static_cast<std::uint8_t>(state >> 16);
  }
  if (r.colorType == 3) {  // every index below the palette's size
    const unsigned entries = static_cast<unsigned>(r.palette.size() / 3);
    const int perByte = 8 / r.depth;
    for (int y = 0; y < r.height; ++y)
      for (int x = 0; x < r.width; ++x) {
        std::uint8_t& byte = samples[pngRowBytes(r, r.width) * y + x / perByte];
        const int shift = 8 - r.depth * (x % perByte + 1);
        const unsigned mask = ((1u << r.depth) - 1) << shift;
        const unsigned index = ((byte & mask) >> shift) % entries;
        byte = static_cast<std::uint8_t>((byte & ~mask) | (index << shift));
      }
  }
  return samples;
}

// The bits of pixel (x, y) of packed rows, and putting them into another row.
inline std::uint64_t pngPixel(const PngBytes& rows, std::size_t rowBytes, int bits, int x, int y) {
  std::uint64_t value = 0;
  const std::size_t firstBit = static_cast<std::size_t>(x) * bits;
  for (int b = 0; b < bits; ++b) {
    const std::size_t bit = firstBit + b;
    value = value << 1 | ((rows[rowBytes * y + bit / 8] >> (7 - bit % 8)) & 1u);
  }
  return value;
}
inline void putPngPixel(std::uint8_t* row, int bits, int x, std::uint64_t value) {
  const std::size_t firstBit = static_cast<std::size_t>(x) * bits;
  for (int b = 0; b < bits; ++b) {
    const std::size_t bit = firstBit + b;
    if ((value >> (bits - 1 - b)) & 1u) row[bit / 8] |= static_cast<std::uint8_t>(0x80u >> (bit % 8));
  }
}

// The filtered (filter 0) scanlines, in Adam7 pass order when interlaced.
inline PngBytes pngScanlines(const PngRecipe& r, const PngBytes& samples) {
  PngBytes raw;
  const std::size_t rowBytes = pngRowBytes(r, r.width);
  if (!r.interlaced) {
    for (int y = 0; y < r.height; ++y) {
      raw.push_back(0);
      raw.insert(raw.end(), samples.begin() + static_cast<std::ptrdiff_t>(rowBytes * y),
                 samples.begin() + static_cast<std::ptrdiff_t>(rowBytes * (y + 1)));
    }
    return raw;
  }
  const int xs[7] = {0, 4, 0, 2, 0, 1, 0}, dx[7] = {8, 8, 4, 4, 2, 2, 1};
  const int ys[7] = {0, 0, 4, 0, 2, 0, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
  const int bits = pngChannels(r.colorType) * r.depth;
  for (int pass = 0; pass < 7; ++pass) {
    const int w = r.width > xs[pass] ? (r.width - xs[pass] + dx[pass] - 1) / dx[pass] : 0;
    if (w == 0) continue;
    for (int y = ys[pass]; y < r.height; y += dy[pass]) {
      PngBytes row(pngRowBytes(r, w), 0);
      if (bits % 8 == 0) {
        const std::size_t pixelBytes = static_cast<std::size_t>(bits / 8);
        for (int i = 0; i < w; ++i)
          std::memcpy(row.data() + pixelBytes * i,
                      samples.data() + rowBytes * y + pixelBytes * (xs[pass] + i * dx[pass]), pixelBytes);
        raw.push_back(0);
        raw.insert(raw.end(), row.begin(), row.end());
        continue;
      }
      for (int i = 0; i < w; ++i)
        putPngPixel(row.data(), bits, i, pngPixel(samples, rowBytes, bits, xs[pass] + i * dx[pass], y));
      raw.push_back(0);
      raw.insert(raw.end(), row.begin(), row.end());
    }
  }
  return raw;
}

inline PngBytes zlibCompressed(const PngBytes& data, int level = 6) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  PngBytes out(size);
  compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
  out.resize(size);
  return out;
}

inline PngBytes pngFileOf(const PngRecipe& r) {
  const PngBytes samples = r.samples.empty() ? pngSamples(r) : r.samples;
  PngBytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PngBytes header;
  putBigEndian32(header, static_cast<std::uint32_t>(r.width));
  putBigEndian32(header, static_cast<std::uint32_t>(r.height));
  header.insert(header.end(), {static_cast<std::uint8_t>(r.depth), static_cast<std::uint8_t>(r.colorType), 0, 0,
                               static_cast<std::uint8_t>(r.interlaced ? 1 : 0)});
  putPngChunk(png, "IHDR", header);
  if (!r.palette.empty()) putPngChunk(png, "PLTE", r.palette);
  if (!r.transparency.empty()) putPngChunk(png, "tRNS", r.transparency);
  for (const auto& [type, body] : r.before) putPngChunk(png, type.c_str(), body);
  const PngBytes data = zlibCompressed(pngScanlines(r, samples));
  for (std::size_t at = 0; at < data.size(); at += r.idatSize)
    putPngChunk(png, "IDAT",
                PngBytes(data.begin() + static_cast<std::ptrdiff_t>(at),
                         data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + r.idatSize))));
  for (const auto& [type, body] : r.after) putPngChunk(png, type.c_str(), body);
  putPngChunk(png, "IEND", {});
  return png;
}

// A 16 x 16 RGB PNG of `chunks` zTXt chunks of 1 MB of text each, which
// deflate packs in about a kilobyte: gigabytes of text in a file under 1 MB.
inline PngBytes ztxtBombPng(int chunks) {
  const PngBytes megabyteOfText = zlibCompressed(PngBytes(1 << 20, 'a'), 9);
  PngRecipe r;
  r.width = r.height = 16;
  PngBytes body = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};  // keyword, its end, deflate
  body.insert(body.end(), megabyteOfText.begin(), megabyteOfText.end());
  r.before.assign(static_cast<std::size_t>(chunks), {"zTXt", body});
  return pngFileOf(r);
}

// A decoded picture as R,G,B,A bytes, whatever it came from.
struct RgbaPixels {
  int width = 0;
  int height = 0;
  PngBytes rgba;
};

// `pngtopam -alphapam` of the file, its samples brought to 8 bits by
// (v * 255 + maxval / 2) / maxval, gray spread to R, G and B, alpha 255 when
// it gives none. Empty when netpbm cannot read the file.
inline RgbaPixels pngtopamOf(const PngBytes& png) {
  ScratchFolder folder;
  writeFile(folder.file("in.png"), png);
  const std::string command =
      "pngtopam -alphapam '" + folder.file("in.png") + "' > '" + folder.file("out.pam") + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  const PngBytes pam = readFile(folder.file("out.pam"));
  const std::string text(pam.begin(), pam.end());
  const std::size_t end = text.find("ENDHDR\n");
  if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) return {};
  std::istringstream header(text.substr(3, end - 3));
  int width = 0, height = 0, depth = 0;
  unsigned maxval = 0;
  for (std::string word; header >> word;) {
    if (word == "WIDTH") header >> width;
    else if (word == "HEIGHT") header >> height;
    else if (word == "DEPTH") header >> depth;
    else if (word == "MAXVAL") header >> maxval;
    else std::getline(header, word);  // TUPLTYPE and its value
  }
  const std::size_t sampleBytes = maxval > 255 ? 2 : 1;
  const std::size_t data = end + 7;
  if (maxval == 0 || pam.size() < data + sampleBytes * depth * width * height) return {};
  RgbaPixels out{width, height, PngBytes(static_cast<std::size_t>(width) * height * 4)};
  for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
    unsigned s[4] = {0, 0, 0, maxval};
    for (int c = 0; c < depth; ++c) {
      const std::uint8_t* p = pam.data() + data + sampleBytes * (i * depth + c);
      s[c] = sampleBytes == 2 ? (p[0] << 8 | p[1]) : p[0];
    }
    const bool gray = depth <= 2;
    const unsigned rgba[4] = {s[0], gray ? s[0] : s[1], gray ? s[0] : s[2], depth == 2 ? s[1] : s[3]};
    for (int c = 0; c < 4; ++c) out.rgba[4 * i + c] = static_cast<std::uint8_t>((rgba[c] * 255 + maxval / 2) / maxval);
  }
  return out;
}

// libspng's own decode of the whole file at 16 bits (SPNG_FMT_RGBA16, tRNS
// applied), rounded to 8 by (v * 255 + 32767) / 65535. Empty when libspng
// cannot read the file.
inline RgbaPixels libspngOf(const PngBytes& png) {
  spng_ctx* context = spng_ctx_new(0);
  RgbaPixels out;
  spng_ihdr header{};
  std::size_t size = 0;
  if (context && spng_set_png_buffer(context, png.data(), png.size()) == 0 && spng_get_ihdr(context, &header) == 0 &&
      spng_decoded_image_size(context, SPNG_FMT_RGBA16, &size) == 0) {
    std::vector<std::uint16_t> samples(size / 2);
    if (spng_decode_image(context, samples.data(), size, SPNG_FMT_RGBA16, SPNG_DECODE_TRNS) == 0) {
      out.width = static_cast<int>(header.width);
      out.height = static_cast<int>(header.height);
      for (const std::uint16_t sample : samples)
        out.rgba.push_back(static_cast<std::uint8_t>((sample * 255u + 32767u) / 65535u));
    }
  }
  spng_ctx_free(context);
  return out;
}

}  // namespace zelvane
