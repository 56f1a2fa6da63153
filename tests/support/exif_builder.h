#pragma once
// EXIF blocks (APP1 payloads) built byte by byte: an orientation entry and a
// date, in either byte order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

struct ExifRecipe {
  bool bigEndian = false;
  std::optional<std::uint16_t> orientation = 1;  // unset: no entry
  std::string dateTime = "2024:07:14 18:30:05";  // 19 characters and a 0
};

inline std::vector<std::uint8_t> buildExif(const ExifRecipe& recipe) {
  std::vector<std::uint8_t> tiff;
  auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
      const int shift = 8 * (recipe.bigEndian ? size - 1 - i : i);
      tiff.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  };
  tiff.push_back(recipe.bigEndian ? 'M' : 'I');
  tiff.push_back(recipe.bigEndian ? 'M' : 'I');
  put(42, 2);
  put(8, 4);  // the first directory follows the header
  const std::uint16_t entries = recipe.orientation ? 2 : 1;
  const std::uint32_t dateOffset = 8 + 2 + 12u * entries + 4;
  put(entries, 2);
  if (recipe.orientation) {
    put(0x0112, 2);  // Orientation, SHORT, 1, value in the first two bytes
    put(3, 2);
    put(1, 4);
    put(*recipe.orientation, 2);
    put(0, 2);
  }
  put(0x0132, 2);  // DateTime, ASCII, 20, at dateOffset
  put(2, 2);
  put(20, 4);
  put(dateOffset, 4);
  put(0, 4);  // no next directory
  for (char c : recipe.dateTime) tiff.push_back(static_cast<std::uint8_t>(c));
  tiff.push_back(0);
  std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0};
  exif.insert(exif.end(), tiff.begin(), tiff.end());
  return exif;
}

}  // namespace zelvane
