#pragma once
// Files for the formats read through Qt's readers, made byte by byte: TIFF
// with chosen samples (8-bit, 16-bit, float), strips and orientation, and
// 16-bit PNG. Their rows are one stored row repeated, deflated a row at a
// time, so that a picture of a gigabyte is a file of a megabyte. For the
// hostile-files tests, the fuzz seeds and the figures of bench/.
#include <cstdint>
#include <vector>

#include "support/deflate_stream.h"
#include "support/png_writer.h"

namespace zelvane {

struct TiffRecipe {
  std::uint32_t width = 16;
  std::uint32_t height = 16;
  unsigned samples = 3;  // 1 gray, 2 gray and alpha, 3 RGB, 4 RGBA
  unsigned bits = 8;     // 8, 16 or 32 a sample
  bool floating = false;
  std::uint32_t rowsPerStrip = 0;  // 0: one strip for all rows
  bool deflated = true;
  bool sameStrip = false;  // every strip points at the first strip's bytes
  int orientation = 1;
  std::size_t fileSize = 0;  // zeros after the directory up to this size
};

namespace tiff_detail {

inline void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
inline void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace tiff_detail

// A little-endian TIFF: header, strips, then the directory and its lists.
// `row` is one stored row (zeros when empty), repeated for every row.
inline std::vector<std::uint8_t> tiffFile(const TiffRecipe& recipe, std::vector<std::uint8_t> row = {}) {
  const std::size_t rowBytes = std::size_t{recipe.width} * recipe.samples * (recipe.bits / 8);
  if (row.empty()) row.assign(rowBytes, 0);
  const std::uint32_t perStrip = recipe.rowsPerStrip ? recipe.rowsPerStrip : recipe.height;
  const std::uint32_t strips = (recipe.height + perStrip - 1) / perStrip;
  std::vector<std::uint8_t> file = {'I', 'I', 42, 0, 0, 0, 0, 0};
  std::vector<std::uint32_t> offsets, counts;
  std::vector<std::uint8_t> full, last;  // a full strip's bytes and the last's
  for (std::uint32_t s = 0; s < strips; ++s) {
    const std::uint32_t rows = std::min(perStrip, recipe.height - s * perStrip);
    std::vector<std::uint8_t>& bytes = rows == perStrip ? full : last;
    if (bytes.empty()) {
      if (recipe.deflated) {
        bytes = deflateRepeated(row, rows);
      } else {
        for (std::uint32_t r = 0; r < rows; ++r) bytes.insert(bytes.end(), row.begin(), row.end());
      }
    }
    if (recipe.sameStrip && s > 0) {
      offsets.push_back(offsets[0]);
    } else {
      offsets.push_back(static_cast<std::uint32_t>(file.size()));
      file.insert(file.end(), bytes.begin(), bytes.end());
    }
    counts.push_back(static_cast<std::uint32_t>(bytes.size()));
  }
  if (file.size() % 2) file.push_back(0);

  struct Entry {
    std::uint16_t tag, type;
    std::vector<std::uint32_t> values;
  };
  const std::uint16_t kShort = 3, kLong = 4;
  const std::vector<std::uint32_t> bits(recipe.samples, recipe.bits);
  std::vector<Entry> entries = {
      {256, kLong, {recipe.width}},
      {257, kLong, {recipe.height}},
      {258, kShort, bits},
      {259, kShort, {recipe.deflated ? 8u : 1u}},
      {262, kShort, {recipe.samples >= 3 ? 2u : 1u}},
      {273, kLong, offsets},
      {274, kShort, {static_cast<std::uint32_t>(recipe.orientation)}},
      {277, kShort, {recipe.samples}},
      {278, kLong, {perStrip}},
      {279, kLong, counts},
      {284, kShort, {1}},
  };
  if (recipe.samples == 2 || recipe.samples == 4) entries.push_back({338, kShort, {2}});  // unassociated alpha
  entries.push_back({339, kShort, std::vector<std::uint32_t>(recipe.samples, recipe.floating ? 3u : 1u)});

  const std::size_t directory = file.size();
  tiff_detail::set32(file, 4, static_cast<std::uint32_t>(directory));
  std::size_t lists = directory + 2 + entries.size() * 12 + 4;
  tiff_detail::put16(file, static_cast<std::uint32_t>(entries.size()));
  std::vector<std::uint8_t> listBytes;
  for (const Entry& e : entries) {
    tiff_detail::put16(file, e.tag);
    tiff_detail::put16(file, e.type);
    tiff_detail::put32(file, static_cast<std::uint32_t>(e.values.size()));
    const std::size_t size = e.values.size() * (e.type == kShort ? 2 : 4);
    std::vector<std::uint8_t> packed;
    for (std::uint32_t v : e.values) e.type == kShort ? tiff_detail::put16(packed, v) : tiff_detail::put32(packed, v);
    if (size <= 4) {
      packed.resize(4, 0);
      file.insert(file.end(), packed.begin(), packed.end());
    } else {
      tiff_detail::put32(file, static_cast<std::uint32_t>(lists + listBytes.size()));
      listBytes.insert(listBytes.end(), packed.begin(), packed.end());
    }
  }
  tiff_detail::put32(file, 0);  // no next directory
  file.insert(file.end(), listBytes.begin(), listBytes.end());
  if (file.size() < recipe.fileSize) file.resize(recipe.fileSize, 0);
  return file;
}

// A 16-bit R,G,B,A (or R,G,B) PNG of width x height whose rows are zeros,
// brought to `fileSize` bytes (when larger) by a private chunk before them.
inline std::vector<std::uint8_t> png16File(std::uint32_t width, std::uint32_t height, bool alpha,
                                           std::size_t fileSize = 0) {
  std::vector<std::uint8_t> row(1 + std::size_t{width} * (alpha ? 8 : 6), 0);  // filter byte 0, then samples
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  putBigEndian32(header, width);
  putBigEndian32(header, height);
  header.insert(header.end(), {16, static_cast<std::uint8_t>(alpha ? 6 : 2), 0, 0, 0});
  putPngChunk(png, "IHDR", header);
  const std::vector<std::uint8_t> data = deflateRepeated(row, height);
  const std::size_t rest = png.size() + 12 + data.size() + 12 + 12;  // padding, data and end chunks
  if (fileSize > rest) putPngChunk(png, "zlPd", std::vector<std::uint8_t>(fileSize - rest, 0));
  putPngChunk(png, "IDAT", data);
  putPngChunk(png, "IEND", {});
  return png;
}

}  // namespace zelvane
