#pragma once
// A HEIF or AVIF file read before libheif sees it: its boxes walked by our
// own bounds-checked reader, the structure libheif would follow checked
// against limits (items, reference depth and loops, grid tiles, data shared
// by many items, grids of grids, a tile in many places), and the decode weighed by what the decoders will really
// make: the sizes the coded data declares, not what ispe or clap say.
#include <cstdint>
#include <optional>
#include <span>

#include "codec/reader_functions.h"
#include "core/result.h"

namespace zelvane {

// A grid has at most 256 x 256 tiles. Cameras tile in 512 x 512: 432 tiles
// for 12,000 x 9,000, 1,024 for 2^28 pixels (the most a picture may have,
// core/decode_budget.h). libheif sets up a decoder for each tile, about 2 ms
// (19,881 tiles of a 25-byte payload took 40 s), so 1,024 tiles cost 2 s.
inline constexpr std::uint32_t kMaxGridTiles = 1024;
// References nest a few deep in real files: the alpha plane (auxl) of a
// thumbnail (thmb) of a turned (iden) grid (dimg) of tiles is 4. libheif
// follows dimg by recursion: a chain of 10,000 ran it out of stack.
inline constexpr int kMaxReferenceDepth = 8;
// Encoders write each item's data once; an edited file may have an item or
// two share data, never hundreds (19,881 tiles of one 25-byte payload decode
// one tiny file into 40 s of work).
inline constexpr std::uint32_t kMaxItemsSharingData = 16;
// An encoder codes a picture in blocks of up to 64 (HEVC) or 128 (AV1)
// samples and crops the rest: the coded size exceeds ispe by less than a
// block, never more.
inline constexpr std::uint32_t kMaxCodedPadding = 128;

// What the pre-read learns of a file.
struct HeifWeight {
  PictureHeader header;  // the primary picture's size (ispe, before irot/imir/clap) and the decode's peak
  // The pixels the decoders make for the primary picture and its alpha
  // plane: every tile at the size its coded data declares.
  std::uint64_t decodedPixels = 0;
  // Set when a coded picture is not of the size its ispe says (a grid's
  // tiles included): weighed at the larger size all the same, so that the
  // budget may say "too large" first, then refused as damaged.
  std::optional<Failure> fault;
};

// The file's weight, or why libheif must not see it: Damaged (with the
// fault; a tile in more than one place of its grids), TooLarge (with the
// count and its limit), UnsupportedLayout (a primary picture of a kind
// Zelvane does not read; a grid whose tiles are not coded pictures),
// NotAPicture.
Result<HeifWeight> preReadHeif(std::span<const std::uint8_t> bytes);

// The HEIF reader's header function: preReadHeif's header, or its failure
// or fault.
Result<PictureHeader> readHeifHeader(std::span<const std::uint8_t> bytes);

// What libheif holds at once for each pixel it makes: its decoded planes (Y,
// Cb, Cr and alpha, up to 4 samples) and its RGB(A) conversion of them (up
// to 4 samples); a sample is one byte at 8 bits, two beyond.
std::uint64_t libheifBytesPerPixel(int bitsPerSample);

}  // namespace zelvane
