#pragma once
// TIFF files made with libtiff itself, for the TIFF reader's tests and the
// fuzz seeds: chosen samples, depth, photometric, alpha, compression, strips
// or tiles, orientation and metadata, over a pattern that differs in every
// pixel and sample. Also the same file with its directory before its data
// (as a file that can be cut short and still read), and tiff2rgba's decode.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace zelvane {

struct TiffFixture {
  std::uint32_t width = 37;
  std::uint32_t height = 29;
  std::uint16_t samples = 3;  // with any alpha sample
  std::uint16_t bits = 8;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::uint16_t alpha = 0;  // 0, EXTRASAMPLE_ASSOCALPHA or EXTRASAMPLE_UNASSALPHA: the last sample
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint32_t rowsPerStrip = 8;
  std::uint32_t tileSide = 0;  // tiled when not 0 (a multiple of 16)
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  std::vector<std::uint8_t> icc, xmp;
};

// Sample `s` of pixel (x, y): every value of the depth turns up; an alpha
// sample runs through 0 and the largest value too.
inline std::uint32_t tiffFixtureSample(const TiffFixture& f, std::uint32_t x, std::uint32_t y, std::uint32_t s) {
  const std::uint32_t top = (1u << f.bits) - 1;
  if (f.alpha && s == f.samples - 1u)
    return (x * 7 + y * 3) % 5 == 0 ? 0 : (x + y) % 3 == 0 ? top : (x * 911 + y * 353) % (top + 1);
  // Associated alpha: no color sample above its pixel's alpha.
  const std::uint32_t value = (x * 2654435761u + y * 40503u + s * 977u) >> 7;
  if (f.photometric == PHOTOMETRIC_PALETTE) return value % (top + 1);
  std::uint32_t sample = value % (top + 1);
  if (f.alpha == EXTRASAMPLE_ASSOCALPHA) {
    const std::uint32_t a = tiffFixtureSample(f, x, y, f.samples - 1u);
    sample = top == 0 ? 0 : static_cast<std::uint32_t>(std::uint64_t{sample} * a / top);
  }
  return sample;
}

// Writes the file at `path`; false when libtiff refused.
inline bool writeTiffFixture(const TiffFixture& f, const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, f.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, f.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, f.samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, f.bits);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, f.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, f.compression);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, f.orientation);
  // libtiff's JPEG codec takes R,G,B rows and stores them as YCbCr itself.
  if (f.compression == COMPRESSION_JPEG && f.photometric == PHOTOMETRIC_YCBCR)
    TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  if (f.alpha) {
    const std::uint16_t extra[] = {f.alpha};
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (f.photometric == PHOTOMETRIC_PALETTE) {
    std::vector<std::uint16_t> red(1u << f.bits), green(red.size()), blue(red.size());
    for (std::size_t i = 0; i < red.size(); ++i) {
      red[i] = static_cast<std::uint16_t>(i * 40503u);
      green[i] = static_cast<std::uint16_t>(65535 - i * 977u);
      blue[i] = static_cast<std::uint16_t>(i * i * 311u);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
  }
  if (!f.icc.empty()) TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(f.icc.size()), f.icc.data());
  if (!f.xmp.empty()) TIFFSetField(tiff, TIFFTAG_XMLPACKET, std::uint32_t(f.xmp.size()), f.xmp.data());

  const auto pack = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = y0; y < y0 + h; ++y) {
      std::uint32_t bitBuffer = 0, bitCount = 0;
      for (std::uint32_t x = x0; x < x0 + w; ++x)
        for (std::uint32_t s = 0; s < f.samples; ++s) {
          const std::uint32_t v = x < f.width && y < f.height ? tiffFixtureSample(f, x, y, s) : 0;
          if (f.bits == 16) {
            out.push_back(static_cast<std::uint8_t>(v));  // the machine's order: libtiff writes it so
            out.push_back(static_cast<std::uint8_t>(v >> 8));
          } else {
            bitBuffer = bitBuffer << f.bits | v;
            bitCount += f.bits;
            if (bitCount == 8) out.push_back(static_cast<std::uint8_t>(bitBuffer)), bitBuffer = 0, bitCount = 0;
          }
        }
      if (bitCount) out.push_back(static_cast<std::uint8_t>(bitBuffer << (8 - bitCount)));
    }
    return out;
  };
  bool ok = true;
  if (f.tileSide) {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, f.tileSide);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, f.tileSide);
    for (std::uint32_t y = 0; y < f.height; y += f.tileSide)
      for (std::uint32_t x = 0; x < f.width; x += f.tileSide) {
        std::vector<std::uint8_t> tile = pack(x, y, f.tileSide, f.tileSide);
        ok = ok && TIFFWriteTile(tiff, tile.data(), x, y, 0, 0) >= 0;
      }
  } else {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, f.rowsPerStrip);
    for (std::uint32_t y = 0, strip = 0; y < f.height; y += f.rowsPerStrip, ++strip) {
      std::vector<std::uint8_t> rows = pack(0, y, f.width, std::min(f.rowsPerStrip, f.height - y));
      ok = ok && TIFFWriteEncodedStrip(tiff, strip, rows.data(), static_cast<tmsize_t>(rows.size())) >= 0;
    }
  }
  TIFFClose(tiff);
  return ok;
}

inline std::vector<std::uint8_t> tiffFixtureBytes(const TiffFixture& f, const ScratchFolder& scratch) {
  const std::string path = scratch.file("fixture.tif");
  if (!writeTiffFixture(f, path)) return {};
  return readFile(path);
}

namespace tiff_fixture_detail {
inline void put(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
}  // namespace tiff_fixture_detail

// The little-endian TIFF at `path` rewritten with its directory right after
// the header and its strips or tiles after that, in order, as they were
// compressed: a file cut short then keeps its directory and first pieces.
// Only the tags the fixtures above write (not the colormap or metadata).
inline std::vector<std::uint8_t> directoryFirst(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return {};
  const bool tiled = TIFFIsTiled(tiff);
  const std::uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  std::vector<std::vector<std::uint8_t>> raw(pieces);
  for (std::uint32_t i = 0; i < pieces; ++i) {
    raw[i].resize(TIFFGetStrileByteCount(tiff, i));
    if (tiled) TIFFReadRawTile(tiff, i, raw[i].data(), static_cast<tmsize_t>(raw[i].size()));
    else TIFFReadRawStrip(tiff, i, raw[i].data(), static_cast<tmsize_t>(raw[i].size()));
  }
  struct Entry {
    std::uint16_t tag, type;
    std::vector<std::uint32_t> values;
  };
  const std::uint16_t kShort = 3, kLong = 4;
  std::vector<Entry> entries;
  const auto number = [&](ttag_t tag, std::uint16_t type) {
    std::uint32_t value = 0;
    if (type == kShort) {
      std::uint16_t shortValue = 0;
      if (!TIFFGetField(tiff, tag, &shortValue)) return;
      value = shortValue;
    } else if (!TIFFGetField(tiff, tag, &value)) {
      return;
    }
    entries.push_back({static_cast<std::uint16_t>(tag), type, {value}});
  };
  number(TIFFTAG_IMAGEWIDTH, kLong);
  number(TIFFTAG_IMAGELENGTH, kLong);
  std::uint16_t samples = 1, bits = 1;
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  entries.push_back({TIFFTAG_BITSPERSAMPLE, kShort, std::vector<std::uint32_t>(samples, bits)});
  number(TIFFTAG_COMPRESSION, kShort);
  number(TIFFTAG_PHOTOMETRIC, kShort);
  const std::size_t offsetsEntry = entries.size();
  entries.push_back({static_cast<std::uint16_t>(tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS), kLong, {}});
  number(TIFFTAG_ORIENTATION, kShort);
  number(TIFFTAG_SAMPLESPERPIXEL, kShort);
  if (!tiled) number(TIFFTAG_ROWSPERSTRIP, kLong);
  std::vector<std::uint32_t> counts;
  for (const auto& piece : raw) counts.push_back(static_cast<std::uint32_t>(piece.size()));
  entries.push_back(
      {static_cast<std::uint16_t>(tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS), kLong, counts});
  number(TIFFTAG_PLANARCONFIG, kShort);
  if (tiled) {
    number(TIFFTAG_TILEWIDTH, kLong);
    number(TIFFTAG_TILELENGTH, kLong);
  }
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount)
    entries.push_back({TIFFTAG_EXTRASAMPLES, kShort, {extra[0]}});
  TIFFClose(tiff);

  // Header, directory (its tags in order), the lists too long for their
  // entries, then the data.
  const std::uint16_t offsetsTag = entries[offsetsEntry].tag;
  std::size_t listBytes = 0;
  for (const Entry& e : entries) {
    const std::size_t size = (e.tag == offsetsTag ? pieces : e.values.size()) * (e.type == kShort ? 2 : 4);
    if (size > 4) listBytes += size;
  }
  const std::size_t directoryAt = 8;
  const std::size_t listsAt = directoryAt + 2 + entries.size() * 12 + 4;
  std::uint32_t dataAt = static_cast<std::uint32_t>(listsAt + listBytes);
  for (const auto& piece : raw) {
    entries[offsetsEntry].values.push_back(dataAt);
    dataAt += static_cast<std::uint32_t>(piece.size());
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  using tiff_fixture_detail::put;
  std::vector<std::uint8_t> file = {'I', 'I', 42, 0};
  put(file, directoryAt, 4);
  put(file, static_cast<std::uint32_t>(entries.size()), 2);
  std::vector<std::uint8_t> lists;
  for (const Entry& e : entries) {
    put(file, e.tag, 2);
    put(file, e.type, 2);
    put(file, static_cast<std::uint32_t>(e.values.size()), 4);
    std::vector<std::uint8_t> packed;
    for (std::uint32_t v : e.values) put(packed, v, e.type == kShort ? 2 : 4);
    if (packed.size() <= 4) {
      packed.resize(4, 0);
      file.insert(file.end(), packed.begin(), packed.end());
    } else {
      put(file, static_cast<std::uint32_t>(listsAt + lists.size()), 4);
      lists.insert(lists.end(), packed.begin(), packed.end());
    }
  }
  put(file, 0, 4);
  file.insert(file.end(), lists.begin(), lists.end());
  for (const auto& piece : raw) file.insert(file.end(), piece.begin(), piece.end());
  return file;
}

// tiff2rgba's picture of the TIFF at `path`: R,G,B,A rows top first, colors
// multiplied by alpha as it writes them; empty when it failed.
struct ToolPicture {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

inline ToolPicture tiff2rgbaOf(const std::string& path, const ScratchFolder& scratch) {
  const std::string out = scratch.file("tiff2rgba.tif");
  const std::string command = "tiff2rgba -c none '" + path + "' '" + out + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  TIFF* tiff = TIFFOpen(out.c_str(), "r");
  if (!tiff) return {};
  ToolPicture picture;
  std::uint16_t samples = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &picture.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &picture.height);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  if (samples != 4) {
    TIFFClose(tiff);
    return {};
  }
  picture.rgba.resize(std::size_t{picture.width} * picture.height * 4);
  for (std::uint32_t y = 0; y < picture.height; ++y)
    TIFFReadScanline(tiff, picture.rgba.data() + std::size_t{picture.width} * 4 * y, y, 0);
  TIFFClose(tiff);
  return picture;
}

}  // namespace zelvane
