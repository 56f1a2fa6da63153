/*
 * Checks a TIFF file's header and its first directory before any decoder sees it, and turns them
 * into a TiffLayout. TiffReader wraps ByteReader and swaps bytes for big-endian ("MM") files.
 * readTiffLayout walks the fixed 12-byte entries and keeps single values for size, samples,
 * compression and orientation. It keeps the strip or tile offset and byte-count entries, and reads
 * their full lists only after the walk. It then works out the decoded size of one piece, clips
 * each piece's byte range to the file, and refuses ranges that overlap.
 */
#include "codec/tiff_layout.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "codec/byte_reader.h"
#include "core/working_memory.h"

namespace zelvane {
namespace {

// Tags of the first directory that say where the data lies and what it is.
constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kBitsPerSample = 258;
constexpr std::uint16_t kCompression = 259;
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kOrientation = 274;
constexpr std::uint16_t kSamplesPerPixel = 277;
constexpr std::uint16_t kRowsPerStrip = 278;
constexpr std::uint16_t kStripByteCounts = 279;
constexpr std::uint16_t kTileWidth = 322;
constexpr std::uint16_t kTileLength = 323;
constexpr std::uint16_t kTileOffsets = 324;
constexpr std::uint16_t kTileByteCounts = 325;
constexpr std::uint16_t kSampleFormat = 339;

// Old-style JPEG compression: every strip may point into one JPEG stream.
constexpr std::uint32_t kOldJpeg = 6;

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::size_t kEntryBytes = 12;

// ByteReader's reads in the file's own byte order.
class TiffReader {
 public:
  TiffReader(std::span<const std::uint8_t> bytes, bool bigEndian)
      : in_(bytes.data(), bytes.size()), bigEndian_(bigEndian) {}
  std::uint16_t u16() {
    const std::uint16_t value = in_.u16();
    return bigEndian_ ? static_cast<std::uint16_t>(value >> 8 | value << 8) : value;
  }
  std::uint32_t u32() {
    const std::uint32_t value = in_.u32();
    return bigEndian_ ? __builtin_bswap32(value) : value;
  }
  bool seek(std::size_t offset) { return in_.seek(offset); }
  std::size_t position() const { return in_.position(); }
  std::size_t size() const { return in_.size(); }
  bool isShort() const { return in_.isShort(); }

 private:
  ByteReader in_;
  bool bigEndian_;
};

// type and count are as stored. valueAt is the position of the entry's own 4-byte value field when
// the values fit in 4 bytes, otherwise the offset that field holds.
struct Entry {
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::size_t valueAt = 0;  // where the values are: in the entry, or at its offset
};

Failure damaged(const char* why) {
  return {FailureKind::Damaged, std::string("the TIFF data cannot be decoded (") + why + ")"};
}

// The entry's values as numbers (SHORT or LONG); false when they lie outside
// the file or are of another type.
bool valuesOf(TiffReader& in, const Entry& entry, std::vector<std::uint64_t>& values) {
  if (entry.type != kShort && entry.type != kLong) return false;
  const std::size_t each = entry.type == kShort ? 2 : 4;
  // Bounds the count by the bytes left after valueAt, without multiplying count. The min keeps the
  // subtraction from wrapping when valueAt lies past the end. With 100 bytes, valueAt 90 and LONG
  // values, at most 2 values fit, so a count of 3 is refused.
  if (entry.count > (in.size() - std::min(in.size(), entry.valueAt)) / each) return false;
  if (!in.seek(entry.valueAt)) return false;
  values.resize(entry.count);
  // Short reads are not checked inside the loop; the single isShort check below catches any of
  // them.
  for (std::uint64_t& value : values) value = entry.type == kShort ? in.u16() : in.u32();
  return !in.isShort();
}

}  // namespace

bool looksLikeTiff(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 &&
         (std::memcmp(bytes.data(), "II*\0", 4) == 0 || std::memcmp(bytes.data(), "MM\0*", 4) == 0);
}

Result<TiffLayout> readTiffLayout(std::span<const std::uint8_t> bytes) {
  if (!looksLikeTiff(bytes)) return Failure{FailureKind::NotAPicture, "it is not a TIFF file"};
  // looksLikeTiff allows only "II" or "MM" here, so the first byte alone gives the byte order.
  TiffReader in(bytes, bytes[0] == 'M');
  in.seek(4);
  const std::uint32_t directory = in.u32();
  if (!in.seek(directory)) return damaged("its first directory lies outside the file");
  const std::uint16_t entries = in.u16();
  // Caps entries at the whole 12-byte entries left in the file. With 50 bytes left, at most 4 fit,
  // so the loop below never seeks past the end.
  if (in.isShort() || entries > (in.size() - in.position()) / kEntryBytes)
    return damaged("its first directory is cut short");

  TiffLayout layout;
  std::uint64_t rowsPerStrip = 0, tileWidth = 0, tileLength = 0;
  Entry offsetsEntry, countsEntry;
  const std::size_t first = in.position();
  for (std::uint16_t i = 0; i < entries; ++i) {
    // Each entry is sought afresh because valuesOf moved the reader to the previous entry's
    // values.
    in.seek(first + i * kEntryBytes);
    const std::uint16_t tag = in.u16();
    Entry entry;
    entry.type = in.u16();
    entry.count = in.u32();
    const std::size_t inline4 = in.position();
    // Uses 64 bits so count times 4 cannot overflow. Types other than SHORT and LONG count one
    // byte per value. Two SHORTs (4 bytes) sit inline; three (6 bytes) sit at the stored offset.
    const std::uint64_t size = std::uint64_t{entry.count} * (entry.type == kLong ? 4 : entry.type == kShort ? 2 : 1);
    entry.valueAt = size <= 4 ? inline4 : in.u32();
    // A single SHORT or LONG value: the first of the list.
    std::vector<std::uint64_t> values;
    const bool numbers = valuesOf(in, entry, values) && !values.empty();
    switch (tag) {
      case kImageWidth:
        if (numbers) layout.width = static_cast<std::uint32_t>(values[0]);
        break;
      case kImageLength:
        if (numbers) layout.height = static_cast<std::uint32_t>(values[0]);
        break;
      case kBitsPerSample:
        // Takes the widest sample: 8, 8, 16 gives 16.
        if (numbers) layout.bitsPerSample = static_cast<unsigned>(*std::max_element(values.begin(), values.end()));
        break;
      case kCompression:
        if (numbers) layout.compression = static_cast<unsigned>(values[0]);
        break;
      case kOrientation:
        // A value outside 1 to 8 leaves the default 1.
        if (numbers && values[0] >= 1 && values[0] <= 8) layout.orientation = static_cast<int>(values[0]);
        break;
      case kSamplesPerPixel:
        if (numbers) layout.samplesPerPixel = static_cast<unsigned>(values[0]);
        break;
      case kRowsPerStrip:
        if (numbers) rowsPerStrip = values[0];
        break;
      case kTileWidth:
        if (numbers) tileWidth = values[0];
        break;
      case kTileLength:
        if (numbers) tileLength = values[0];
        break;
      case kSampleFormat:
        if (numbers) layout.sampleFormat = static_cast<unsigned>(values[0]);
        break;
      case kStripOffsets:
      case kTileOffsets: offsetsEntry = entry; break;
      case kStripByteCounts:
      case kTileByteCounts: countsEntry = entry; break;
      default: break;
    }
  }
  if (in.isShort()) return damaged("its first directory is cut short");
  if (layout.compression == kOldJpeg)
    return Failure{FailureKind::UnsupportedLayout,
                   "it is a kind of TIFF file Zelvane does not read (old-style JPEG compression)"};

  std::vector<std::uint64_t> offsets, counts;
  // A tag that never appeared leaves an Entry of type 0, which valuesOf refuses, so the file
  // counts as damaged.
  if (!valuesOf(in, offsetsEntry, offsets) || !valuesOf(in, countsEntry, counts) || offsets.size() != counts.size())
    return damaged("its strips or tiles are not listed");
  layout.pieces = offsets.size();
  const bool tiled = tileWidth > 0 && tileLength > 0;
  // A RowsPerStrip of 0 or absent means one strip for the whole picture, and larger values are
  // clamped. With height 100 and rowsPerStrip 4294967295, a piece has 100 rows.
  const std::uint64_t pieceRows =
      tiled ? tileLength : std::min<std::uint64_t>(rowsPerStrip ? rowsPerStrip : layout.height, layout.height);
  // Width 1000, 16 rows, 3 samples of 8 bits gives 384000 bits, which is 48001 bytes. The added
  // byte covers a partial last byte.
  const std::uint64_t pieceBits = timesSaturating(timesSaturating(tiled ? tileWidth : layout.width, pieceRows),
                                                  timesSaturating(layout.samplesPerPixel, layout.bitsPerSample));
  layout.decodedPieceBytes = pieceBits / 8 + 1;

  // Each piece's bytes, as far as they lie in the file; sorted, each must
  // begin where the one before has ended or later.
  layout.pieceBytes.reserve(offsets.size());
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    // Clips each range to the file and drops a piece that lies wholly outside it or is empty.
    const std::uint64_t begin = std::min<std::uint64_t>(offsets[i], bytes.size());
    const std::uint64_t end = std::min<std::uint64_t>(offsets[i] + counts[i], bytes.size());
    if (end > begin) layout.pieceBytes.emplace_back(begin, end);
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pieces = layout.pieceBytes;
  // Sorted by first byte, pieces (10,50) and (40,60) overlap, so the file is refused. (10,50) and
  // (50,60) only touch and pass. Two pieces with the same start are caught the same way.
  std::sort(pieces.begin(), pieces.end());
  for (std::size_t i = 1; i < pieces.size(); ++i)
    if (pieces[i].first < pieces[i - 1].second) return damaged("its strips or tiles overlap or repeat");
  return layout;
}

}  // namespace zelvane
