/*
 * Builds a whole PNG in memory from packed 8-bit R,G,B rows. pngFileOf puts filter byte 0 before
 * each row and wraps the rows in a zlib stream of stored deflate blocks, ending with their
 * Adler-32. It then writes the signature and the IHDR, IDAT and IEND chunks through putPngChunk.
 * Each chunk gets its big-endian length and a CRC-32 taken over its type and body.
 */
#pragma once
// PNG files written byte by byte: 8-bit R,G,B rows, no filter, the image data
// in stored (uncompressed) deflate blocks. Enough for any PNG reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane {

inline std::uint32_t pngCrc(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // Bitwise reflected CRC-32: 0u - (crc & 1u) is all ones only when the low bit is set, so the
    // polynomial is XORed in just then.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

inline void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline void putPngChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
  putBigEndian32(png, static_cast<std::uint32_t>(body.size()));
  // The CRC covers the four type bytes and the body, not the length field.
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png.insert(png.end(), typed.begin(), typed.end());
  putBigEndian32(png, pngCrc(typed.data(), typed.size()));
}

// `rgb` holds packed R,G,B rows, top first.
inline std::vector<std::uint8_t> pngFileOf(const std::uint8_t* rgb, int width, int height) {
  std::vector<std::uint8_t> raw;  // each row after its filter byte 0
  const std::size_t stride = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb + stride * static_cast<std::size_t>(y), rgb + stride * static_cast<std::size_t>(y + 1));
  }
  std::vector<std::uint8_t> zlib = {0x78, 0x01};
  // The at == 0 test still emits one empty final block when there are no rows, so the stream
  // always has a last block.
  for (std::size_t at = 0; at < raw.size() || at == 0;) {
    // A stored block holds at most 65535 bytes: 70000 raw bytes give a 65535-byte block, then a
    // final 4465-byte one.
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - at);
    const bool last = at + length == raw.size();
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<std::uint8_t>(length));
    zlib.push_back(static_cast<std::uint8_t>(length >> 8));
    // LEN and its ones' complement NLEN, each little-endian, after the block's header byte.
    zlib.push_back(static_cast<std::uint8_t>(~length));
    zlib.push_back(static_cast<std::uint8_t>(~length >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
    if (last) break;
  }
  std::uint32_t a = 1, b = 0;  // Adler-32 of the raw rows
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBigEndian32(zlib, (b << 16) | a);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  putBigEndian32(header, static_cast<std::uint32_t>(width));
  putBigEndian32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, R,G,B, deflate, no filter, no interlace
  putPngChunk(png, "IHDR", header);
  putPngChunk(png, "IDAT", zlib);
  putPngChunk(png, "IEND", {});
  return png;
}

}  // namespace zelvane
