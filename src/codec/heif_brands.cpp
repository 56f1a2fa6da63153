/*
 * Recognizes HEIC and AVIF files by their major brand, the four bytes at offset 8 after the box
 * size and "ftyp". Only the first box is looked at.
 */
#include "codec/heif_brands.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace zelvane {
namespace {

// A box size, "ftyp", then the major brand.
bool hasMajorBrand(std::span<const std::uint8_t> head, std::initializer_list<const char*> brands) {
  // Fewer than 12 bytes never match.
  if (head.size() < 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  return std::any_of(brands.begin(), brands.end(),
                     [&](const char* brand) { return std::memcmp(head.data() + 8, brand, 4) == 0; });
}

}  // namespace

bool looksLikeHeic(std::span<const std::uint8_t> head) {
  return hasMajorBrand(head, {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1"});
}

bool looksLikeAvif(std::span<const std::uint8_t> head) { return hasMajorBrand(head, {"avif", "avis"}); }

}  // namespace zelvane
