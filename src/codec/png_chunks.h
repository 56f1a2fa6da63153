#pragma once
// A PNG file's chunks, walked once before libspng reads it: the chunks that
// carry metadata (eXIf, iCCP, the XMP iTXt) are read here, and every text
// chunk is hidden from libspng. libspng inflates each zTXt and compressed
// iTXt as it meets it, before the first row, and its limit on them ends the
// whole read; a few hundred kilobytes of zTXt can hold gigabytes of text.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/photo_metadata.h"

namespace zelvane {

// A run of the file's bytes, [begin, end).
struct ByteRun {
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct PngChunks {
  // What libspng is shown, in order: the file without its text, profile and
  // EXIF chunks, up to its end or to a length that cannot be a chunk's.
  std::vector<ByteRun> shown;
  // A chunk that runs past the end of the file is shown with the length it
  // holds (the 4 bytes at `cutLengthAt` read as `cutLength`): libspng then
  // reads all the picture data there is before it finds the end, where it
  // would refuse the whole chunk. Nothing when no chunk is cut.
  std::optional<std::size_t> cutLengthAt;
  std::uint32_t cutLength = 0;
  // The bodies of the first sound (CRC-checked) chunk of each kind; empty
  // when the file has none.
  std::span<const std::uint8_t> exif;     // a TIFF block
  std::span<const std::uint8_t> iccp;     // name, 0, method, zlib stream
  std::span<const std::uint8_t> xmpItxt;  // the iTXt whose keyword is XML:com.adobe.xmp
};

// The chunks of `bytes`, which begin with the PNG signature.
PngChunks walkPngChunks(std::span<const std::uint8_t> bytes);

// The most bytes a profile or XMP packet may inflate to before it is left out.
inline constexpr std::size_t kPngMetadataLimit = std::size_t{4} << 20;

// The bytes the metadata of these chunks holds once read (at most), for the
// weighing of a decode.
std::uint64_t pngMetadataBytes(const PngChunks& chunks);

// An eXIf chunk's block as the APP1 payload a JPEG carries ("Exif\0\0" and
// the TIFF block); empty when it holds no TIFF block.
std::vector<std::uint8_t> pngExifPayload(std::span<const std::uint8_t> exif);

// The chunks' metadata as a JPEG carries it (EXIF and XMP as APP1 payloads);
// a block that is damaged or larger than kPngMetadataLimit is left out and
// said in `warnings`.
PhotoMetadata pngMetadata(const PngChunks& chunks, std::vector<std::string>& warnings);

}  // namespace zelvane
