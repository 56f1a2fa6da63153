#pragma once
// TIFF files that hand libtiff's JPEG codecs endless work or an empty claim:
// a JPEG-compressed TIFF whose one strip is a JPEG stream as given (such as
// an arithmetic-coded refinement bomb, which a JPEG file's weighing would
// refuse), and an old-style JPEG TIFF of a few hundred bytes that claims a
// large picture. Made byte by byte: libtiff writes neither.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/hostile_files.h"
#include "support/qt_format_files.h"

namespace zelvane {

struct TiffTag {
  std::uint16_t tag;
  std::uint16_t type;  // 3 SHORT, 4 LONG
  std::vector<std::uint32_t> values;
};

// A little-endian TIFF: the header, `data` from offset 8 (where strips the
// tags list may point), then the directory of `tags` and the lists too long
// for their entries.
inline Bytes tiffAround(const Bytes& data, std::vector<TiffTag> tags) {
  constexpr std::uint16_t kShort = 3;
  std::sort(tags.begin(), tags.end(), [](const TiffTag& a, const TiffTag& b) { return a.tag < b.tag; });
  Bytes file = {'I', 'I', 42, 0, 0, 0, 0, 0};
  file.insert(file.end(), data.begin(), data.end());
  if (file.size() % 2) file.push_back(0);
  tiff_detail::set32(file, 4, static_cast<std::uint32_t>(file.size()));
  const std::size_t lists = file.size() + 2 + tags.size() * 12 + 4;
  tiff_detail::put16(file, static_cast<std::uint32_t>(tags.size()));
  Bytes listBytes;
  for (const TiffTag& t : tags) {
    tiff_detail::put16(file, t.tag);
    tiff_detail::put16(file, t.type);
    tiff_detail::put32(file, static_cast<std::uint32_t>(t.values.size()));
    Bytes packed;
    for (std::uint32_t v : t.values) t.type == kShort ? tiff_detail::put16(packed, v) : tiff_detail::put32(packed, v);
    if (packed.size() <= 4) {
      packed.resize(4, 0);
      file.insert(file.end(), packed.begin(), packed.end());
    } else {
      tiff_detail::put32(file, static_cast<std::uint32_t>(lists + listBytes.size()));
      listBytes.insert(listBytes.end(), packed.begin(), packed.end());
    }
  }
  tiff_detail::put32(file, 0);  // no next directory
  file.insert(file.end(), listBytes.begin(), listBytes.end());
  return file;
}

// A JPEG-compressed TIFF (compression 7) of width x height in one strip, the
// JPEG stream `jpeg` whole: gray for one component, else YCbCr sampled as
// the stream's frame says (libtiff reads the sampling from the stream).
inline Bytes jpegInTiff(const Bytes& jpeg, std::uint32_t width, std::uint32_t height, unsigned components) {
  constexpr std::uint16_t kShort = 3, kLong = 4;
  return tiffAround(jpeg, {
                              {256, kLong, {width}},
                              {257, kLong, {height}},
                              {258, kShort, std::vector<std::uint32_t>(components, 8)},
                              {259, kShort, {7}},
                              {262, kShort, {components == 1 ? 1u : 6u}},
                              {273, kLong, {8}},
                              {277, kShort, {components}},
                              {278, kLong, {height}},
                              {279, kLong, {static_cast<std::uint32_t>(jpeg.size())}},
                              {284, kShort, {1}},
                          });
}

// arithmeticRefinementBomb(side, side, refinements) as the one strip of a
// gray JPEG-compressed TIFF: libtiff hands it to libjpeg whole.
inline Bytes tiffOfArithmeticRefinements(int side, int refinements) {
  const auto s = static_cast<std::uint32_t>(side);
  return jpegInTiff(arithmeticRefinementBomb(side, side, refinements), s, s, 1);
}

// An old-style JPEG TIFF (compression 6) of side x side YCbCr whose one
// strip and JPEGInterchangeFormat are a 16 x 16 JPEG whose frame claims the
// whole side: a few hundred bytes.
inline Bytes oldStyleJpegTiff(std::uint32_t side) {
  constexpr std::uint16_t kShort = 3, kLong = 4;
  const Bytes jpeg = jpegClaiming(static_cast<int>(side), static_cast<int>(side), false);
  const auto size = static_cast<std::uint32_t>(jpeg.size());
  return tiffAround(jpeg, {
                              {256, kLong, {side}},
                              {257, kLong, {side}},
                              {258, kShort, {8, 8, 8}},
                              {259, kShort, {6}},
                              {262, kShort, {6}},
                              {273, kLong, {8}},
                              {277, kShort, {3}},
                              {278, kLong, {side}},
                              {279, kLong, {size}},
                              {284, kShort, {1}},
                              {512, kShort, {1}},  // JPEGProc: baseline
                              {513, kLong, {8}},   // JPEGInterchangeFormat
                              {514, kLong, {size}},
                              {530, kShort, {2, 2}},  // YCbCrSubsampling
                          });
}

}  // namespace zelvane
