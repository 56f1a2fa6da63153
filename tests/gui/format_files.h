#pragma once
// Picture files written byte by byte for the format tests: PNG of any color
// type and bit depth (stored, uncompressed deflate), and a two-frame GIF.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace zelvane {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline void chunk(Bytes& png, const char* type, const Bytes& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put32(png, crc32(png.data() + start, png.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
inline Bytes zlibStored(const Bytes& data) {
  Bytes out{0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
    out.push_back(at + n == data.size() ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(~n));
    out.push_back(static_cast<std::uint8_t>(~n >> 8));
    out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < data.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, (b << 16) | a);
  return out;
}

// A PNG of `rows` (samples as stored, big-endian for 16 bits), color type and
// bit depth as given, with optional palette and transparency chunks.
inline Bytes pngFile(int width, int height, int depth, int colorType, const std::vector<Bytes>& rows,
                     const Bytes& palette = {}, const Bytes& transparency = {}) {
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colorType), 0, 0, 0});
  chunk(png, "IHDR", header);
  if (!palette.empty()) chunk(png, "PLTE", palette);
  if (!transparency.empty()) chunk(png, "tRNS", transparency);
  Bytes raw;
  for (const Bytes& row : rows) {
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), row.begin(), row.end());
  }
  chunk(png, "IDAT", zlibStored(raw));
  chunk(png, "IEND", {});
  return png;
}

// A GIF of two frames, 2 x 1 each, with 128 palette entries so that every
// LZW code is one byte: the first frame shows colors 1 and 2, the second 3, 3.
inline Bytes gifFile() {
  Bytes gif{'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0xF6, 0, 0};
  for (int i = 0; i < 128; ++i) {
    const std::uint8_t colors[4][3] = {{0, 0, 0}, {200, 10, 30}, {0, 128, 255}, {9, 9, 9}};
    if (i < 4) gif.insert(gif.end(), {colors[i][0], colors[i][1], colors[i][2]});
    else gif.insert(gif.end(), {0, 0, 0});
  }
  for (std::uint8_t first : {1, 3}) {
    const std::uint8_t second = first == 1 ? 2 : 3;
    gif.insert(gif.end(), {0x21, 0xF9, 4, 0, 10, 0, 0, 0});  // 0.1 s a frame
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0});
    // Minimum code size 7: clear 128, end 129, codes of 8 bits.
    gif.insert(gif.end(), {7, 4, 128, first, second, 129, 0});
  }
  gif.push_back(0x3B);
  return gif;
}

}  // namespace zelvane
