#pragma once
// HEIC and AVIF files, known by the major brand of their ftyp box.
#include <cstdint>
#include <span>

namespace zelvane {

// HEVC pictures and sequences, and the plain image-file brands (mif1, msf1)
// that HEIF files of any codec may carry first.
bool looksLikeHeic(std::span<const std::uint8_t> head);
// AVIF's own brands.
bool looksLikeAvif(std::span<const std::uint8_t> head);

}  // namespace zelvane
