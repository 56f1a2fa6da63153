/*
 * Rewraps an ISOBMFF Exif block as a JPEG APP1 payload: it skips past the big-endian offset, steps
 * over an "Exif\0\0" name already there, checks for a TIFF byte-order header, then puts a fresh
 * name before the rest.
 */
#include "codec/exif_box.h"

#include <cstring>

namespace zelvane {
namespace {

constexpr char kExifName[] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace

std::vector<std::uint8_t> exifBoxAsApp1(std::span<const std::uint8_t> block) {
  if (block.size() < 4) return {};
  const std::uint64_t offset =
      (std::uint64_t{block[0]} << 24) | (std::uint64_t{block[1]} << 16) | (std::uint64_t{block[2]} << 8) | block[3];
  // The subtraction cannot wrap once size is at least 4. An offset of exactly size minus 4 leaves
  // tiff at the end, and the header test below then fails.
  if (offset > block.size() - 4) return {};
  std::size_t tiff = 4 + static_cast<std::size_t>(offset);
  // Some writers put the JPEG name before the header and count from it.
  if (block.size() - tiff >= sizeof kExifName && std::memcmp(block.data() + tiff, kExifName, sizeof kExifName) == 0)
    tiff += sizeof kExifName;
  const bool header = block.size() - tiff >= 4 && (std::memcmp(block.data() + tiff, "II*\0", 4) == 0 ||
                                                   std::memcmp(block.data() + tiff, "MM\0*", 4) == 0);
  if (!header) return {};
  std::vector<std::uint8_t> app1(kExifName, kExifName + sizeof kExifName);
  app1.insert(app1.end(), block.begin() + static_cast<std::ptrdiff_t>(tiff), block.end());
  return app1;
}

}  // namespace zelvane
