#pragma once
// Files that claim huge pictures or endless work: a real 16 x 16 JPEG whose
// frame header is rewritten to a large size, with empty scans added, RLE BMP
// files that hold only their end code, and large sparse files. For the tests,
// the fuzz seeds and the memory and time figures of bench/.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/bmp_writer.h"
#include "support/jpeg_fixtures.h"
#include "support/jpeg_markers.h"
#include "support/qt_format_files.h"

namespace zelvane {

// A progressive scan of the first component's AC coefficients with no data:
// libjpeg still walks every block of the component for it.
inline void appendEmptyScan(Bytes& file) {
  const std::uint8_t scan[] = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0x00};
  file.insert(file.end(), std::begin(scan), std::end(scan));
}

// The scans of a file: an FF byte in coded data is always followed by 0, so
// every FF DA is a scan header.
inline int scanCount(const Bytes& file) {
  int scans = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i) scans += file[i] == 0xFF && file[i + 1] == 0xDA;
  return scans;
}

// A JPEG file of a few hundred bytes whose frame header claims width x height;
// a progressive one is given scans of no data up to `scans` in all. Four
// components make a CMYK file, each component at full resolution.
inline Bytes jpegClaiming(int width, int height, bool progressive, int scans = 0, int components = 3) {
  JpegRecipe recipe;
  recipe.quality = 75;
  recipe.progressive = progressive;
  if (components == 4) {
    recipe.components = 4;
    recipe.input = JCS_CMYK;
    recipe.stored = JCS_CMYK;
    // Every component at full resolution: the most coefficients a claim of
    // this size can hold.
    recipe.lumaSampling[0] = recipe.lumaSampling[1] = 1;
  }
  std::vector<std::uint8_t> samples(16 * 16 * static_cast<std::size_t>(components));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
  Bytes file = makeJpeg(recipe, samples);
  const std::size_t frame = segmentBodyOffset(file, progressive ? 0xC2 : 0xC0);
  file[frame + 1] = static_cast<std::uint8_t>(height >> 8);
  file[frame + 2] = static_cast<std::uint8_t>(height & 255);
  file[frame + 3] = static_cast<std::uint8_t>(width >> 8);
  file[frame + 4] = static_cast<std::uint8_t>(width & 255);
  file.erase(file.end() - 2, file.end());  // the end marker goes after the added scans
  for (int i = scanCount(file); i < scans; ++i) appendEmptyScan(file);
  file.push_back(0xFF);
  file.push_back(0xD9);
  return file;
}

// The file with its first component sampled at full resolution, so that its
// claim needs the most memory, and comment segments after its start marker
// that bring it to `size` bytes, the most a file of that size may claim.
inline Bytes fullColorPaddedTo(Bytes file, std::size_t size) {
  for (std::size_t frame : {segmentBodyOffset(file, 0xC0), segmentBodyOffset(file, 0xC2)})
    if (frame != 0) file[frame + 7] = 0x11;
  Bytes padding;
  for (std::size_t left = size - file.size(); left >= 4;) {  // a segment is 4 bytes and its body
    const std::size_t body = std::min<std::size_t>(65533, left - 4);
    padding.insert(padding.end(), {0xFF, 0xFE, static_cast<std::uint8_t>((body + 2) >> 8),
                                   static_cast<std::uint8_t>((body + 2) & 255)});
    padding.insert(padding.end(), body, 0);
    left -= body + 4;
  }
  file.insert(file.begin() + 2, padding.begin(), padding.end());
  return file;
}

// A gray arithmetic-coded progressive JPEG of width x height whose every
// block holds one coefficient, at zigzag 63, then its refinement scan (all
// 63 coefficients of every block) `refinements` times in all: each costs
// libjpeg a decision or two for each coefficient of each block, and
// arithmetic coding packs millions of such decisions in a few bytes.
inline Bytes arithmeticRefinementBomb(int width, int height, int refinements) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  info.arith_code = TRUE;
  // The DC, the first pass over the band at half precision, its refinement.
  jpeg_scan_info script[3] = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 1}, {1, {0}, 1, 63, 1, 0}};
  info.scan_info = script;
  info.num_scans = 3;
  const JDIMENSION columns = (info.image_width + 7) / 8, rows = (info.image_height + 7) / 8;
  jvirt_barray_ptr* arrays = static_cast<jvirt_barray_ptr*>(
      (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, sizeof(jvirt_barray_ptr)));
  arrays[0] =
      (*info.mem->request_virt_barray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, TRUE, columns, rows, 1);
  jpeg_write_coefficients(&info, arrays);
  for (JDIMENSION y = 0; y < rows; ++y) {
    JBLOCKARRAY row = (*info.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&info), arrays[0], y, 1, TRUE);
    for (JDIMENSION x = 0; x < columns; ++x) {
      std::fill(std::begin(row[0][x]), std::end(row[0][x]), JCOEF{0});
      row[0][x][63] = 3;  // natural order 63 is zigzag 63
    }
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  // The last scan, from its header to the end marker, repeated.
  std::size_t last = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) last = i;
  const Bytes refinement(file.begin() + static_cast<std::ptrdiff_t>(last), file.end() - 2);
  file.erase(file.end() - 2, file.end());
  for (int i = 1; i < refinements; ++i) file.insert(file.end(), refinement.begin(), refinement.end());
  file.push_back(0xFF);
  file.push_back(0xD9);
  return file;
}

// An RLE8 or RLE4 BMP file of width x height whose data is only the
// end-of-picture code.
inline Bytes rleClaiming(int width, int height, int bits) {
  BmpLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bits = static_cast<std::uint16_t>(bits);
  layout.compression = bits == 8 ? 1 : 2;
  layout.colorTable.assign((std::size_t{1} << bits) * 4, 0x80);
  layout.pixels = {0, 1};
  return buildBmp(layout);
}

// A float R,G,B,A TIFF of width x height in one deflated strip of zeros, a
// gigabyte of pixels in a megabyte, padded to 999,990 bytes: as many pixels
// as a file of that size may claim.
inline Bytes floatTiffClaiming(std::uint32_t width, std::uint32_t height) {
  TiffRecipe recipe;
  recipe.fileSize = 999990;
  recipe.width = width;
  recipe.height = height;
  recipe.samples = 4;
  recipe.bits = 32;
  recipe.floating = true;
  return tiffFile(recipe);
}

// A float R,G,B,A TIFF of side x side, a strip a row, every strip the same
// few bytes.
inline Bytes sameStripTiff(std::uint32_t side) {
  TiffRecipe recipe;
  recipe.width = side;
  recipe.height = side;
  recipe.samples = 4;
  recipe.bits = 32;
  recipe.floating = true;
  recipe.rowsPerStrip = 1;
  recipe.sameStrip = true;
  return tiffFile(recipe);
}

// Writes a file of `size` bytes that begins with `start` and is zeros after
// it, which takes no room on the disk; false when it cannot.
inline bool writeSparseFile(const std::string& path, const Bytes& start, std::uint64_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, start.data(), start.size()) == static_cast<ssize_t>(start.size()) &&
                       ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  return ::close(fd) == 0 && written;
}

// The rows of the closing figures, by name: what each costs before and after
// is measured on exactly these files.
struct HostileFile {
  std::string name;
  Bytes bytes;
};

inline std::vector<HostileFile> hostileFiles() {
  return {
      {"progressive-65500.jpg", jpegClaiming(65500, 65500, true)},
      {"progressive-32767-1000-scans.jpg", jpegClaiming(32767, 32767, true, 1000)},
      {"progressive-4000x3000-20000-scans.jpg", jpegClaiming(4000, 3000, true, 20000)},
      {"progressive-4000x3000-500-scans.jpg", jpegClaiming(4000, 3000, true, 500)},
      {"progressive-8192x4096-500-scans.jpg", jpegClaiming(8192, 4096, true, 500)},
      {"baseline-32767.jpg", jpegClaiming(32767, 32767, false)},
      {"baseline-8192x4096.jpg", jpegClaiming(8192, 4096, false)},
      {"baseline-8192x8192-full-color-1MiB.jpg", fullColorPaddedTo(jpegClaiming(8192, 8192, false), 1 << 20)},
      {"progressive-8192x8192-full-color-500-scans-1MiB.jpg",
       fullColorPaddedTo(jpegClaiming(8192, 8192, true, 500), 1 << 20)},
      {"rle8-32767.bmp", rleClaiming(32767, 32767, 8)},
      {"rle4-32767.bmp", rleClaiming(32767, 32767, 4)},
      {"rle8-8192x4096.bmp", rleClaiming(8192, 4096, 8)},
      {"progressive-cmyk-7992x8000-999999B.jpg", fullColorPaddedTo(jpegClaiming(7992, 8000, true, 0, 4), 999999)},
      {"float-rgba-7992x8000.tif", floatTiffClaiming(7992, 8000)},
      {"rgba16-7992x8000.png", png16File(7992, 8000, true, 999999)},
      {"float-rgba-5792-same-strip.tif", sameStripTiff(5792)},
      {"arithmetic-2048-400-refinements.jpg", arithmeticRefinementBomb(2048, 2048, 400)},
  };
}

}  // namespace zelvane
