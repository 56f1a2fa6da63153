// EXIF is a TIFF file after a six-byte name: a byte order mark ("II" little,
// "MM" big), 42, and the offset of the first directory, whose 12-byte entries
// hold tag, type, count and value. Orientation is tag 0x0112, one SHORT.
#include "codec/exif_orientation.h"

#include <cstring>
#include <optional>

namespace zelvane {
namespace {

constexpr std::uint8_t kExifName[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

struct Tiff {
  std::span<const std::uint8_t> bytes;
  bool bigEndian;

  // Reads that fall outside give nothing.
  std::optional<std::uint32_t> read(std::size_t at, int size) const {
    if (at > bytes.size() || static_cast<std::size_t>(size) > bytes.size() - at) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint32_t byte = bytes[at + static_cast<std::size_t>(bigEndian ? i : size - 1 - i)];
      value = value << 8 | byte;
    }
    return value;
  }
};

// Where, from the start of the block, the orientation value lies.
std::optional<std::size_t> orientationValueOffset(std::span<const std::uint8_t> exif) {
  if (exif.size() < sizeof kExifName + 8 || std::memcmp(exif.data(), kExifName, sizeof kExifName) != 0)
    return std::nullopt;
  const std::span<const std::uint8_t> bytes = exif.subspan(sizeof kExifName);
  Tiff tiff{bytes, false};
  if (bytes[0] == 'M' && bytes[1] == 'M') tiff.bigEndian = true;
  else if (!(bytes[0] == 'I' && bytes[1] == 'I')) return std::nullopt;
  if (tiff.read(2, 2) != 42u) return std::nullopt;
  const std::optional<std::uint32_t> directory = tiff.read(4, 4);
  if (!directory) return std::nullopt;
  const std::optional<std::uint32_t> count = tiff.read(*directory, 2);
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::size_t entry = std::size_t{*directory} + 2 + 12 * std::size_t{i};
    const std::optional<std::uint32_t> tag = tiff.read(entry, 2);
    if (!tag) return std::nullopt;
    if (*tag != kOrientationTag) continue;
    if (tiff.read(entry + 2, 2) != kShortType || tiff.read(entry + 4, 4) != 1u) return std::nullopt;
    if (!tiff.read(entry + 8, 2)) return std::nullopt;
    return sizeof kExifName + entry + 8;
  }
  return std::nullopt;
}

bool bigEndianBlock(std::span<const std::uint8_t> exif) { return exif[sizeof kExifName] == 'M'; }

}  // namespace

int exifOrientation(std::span<const std::uint8_t> exif) {
  const std::optional<std::size_t> at = orientationValueOffset(exif);
  if (!at) return 1;
  const int value = bigEndianBlock(exif) ? exif[*at] << 8 | exif[*at + 1] : exif[*at + 1] << 8 | exif[*at];
  return value >= 1 && value <= 8 ? value : 1;
}

bool setExifUpright(std::span<std::uint8_t> exif) {
  const std::optional<std::size_t> at = orientationValueOffset(exif);
  if (!at) return false;
  exif[*at] = bigEndianBlock(exif) ? 0 : 1;
  exif[*at + 1] = bigEndianBlock(exif) ? 1 : 0;
  return true;
}

}  // namespace zelvane
