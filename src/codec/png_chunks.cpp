// A chunk is a 4-byte big-endian length, a 4-byte type, the body and a CRC
// of type and body. The walk reads lengths and types only; the bodies it
// keeps are the few metadata chunks, checked against their CRC.
#include "codec/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace zelvane {
namespace {

// The signature is never parsed; its 8 bytes always open the shown runs, and a shorter file is
// shown whole.
constexpr std::size_t kSignatureSize = 8;
// A chunk whose length field says L spans L + 12 bytes, from its length field to the end of its
// CRC.
constexpr std::size_t kChunkFrame = 12;  // length, type, CRC
// A larger length cannot be a chunk's, so the walk stops there and the rest of the file is shown
// as it is.
constexpr std::uint32_t kLongestChunk = 0x7FFFFFFF;
constexpr char kXmpKeyword[] = "XML:com.adobe.xmp";
constexpr char kExifName[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char kXmpName[] = "http://ns.adobe.com/xap/1.0/";  // its NUL ends the name in the APP1 payload
// Deflate makes at most about 1032 bytes of one.
constexpr std::uint64_t kMostInflation = 1032;

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool isType(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Chunks read here and never shown to libspng.
bool readHere(const std::uint8_t* type) {
  return isType(type, "tEXt") || isType(type, "zTXt") || isType(type, "iTXt") || isType(type, "iCCP") ||
         isType(type, "eXIf");
}

// The CRC covers `length` + 4 bytes from the type, and the stored CRC follows the body; the caller
// has checked that the whole chunk lies within `bytes`.
bool crcHolds(std::span<const std::uint8_t> bytes, std::size_t at, std::uint32_t length) {
  const std::uint8_t* typeAndBody = bytes.data() + at + 4;
  const uLong crc = crc32(crc32(0, nullptr, 0), typeAndBody, length + 4);
  return crc == bigEndian32(typeAndBody + 4 + length);
}

bool isXmpItxt(std::span<const std::uint8_t> body) {
  // The keyword is compared with its NUL, so a longer keyword that begins the same way does not
  // match.
  return body.size() > sizeof kXmpKeyword && std::memcmp(body.data(), kXmpKeyword, sizeof kXmpKeyword) == 0;
}

void show(std::vector<ByteRun>& shown, std::size_t begin, std::size_t end) {
  if (begin == end) return;
  // Adjacent runs merge: [0, 8) then [8, 33) become the single run [0, 33), which keeps the list
  // as short as the hidden chunks allow.
  if (!shown.empty() && shown.back().end == begin) shown.back().end = end;
  else shown.push_back({begin, end});
}

// A zlib stream inflated, when it is whole and holds at most `limit` bytes.
enum class Inflated { Whole, TooLarge, Damaged };
Inflated inflateLimited(std::span<const std::uint8_t> in, std::size_t limit, std::vector<std::uint8_t>& out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return Inflated::Damaged;
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.avail_in = static_cast<uInt>(in.size());
  // The first buffer is four times the input, at least 4096 and at most `limit`: a 2000-byte
  // stream starts at 8000 bytes and then doubles to 16000, 32000 and so on.
  out.resize(std::min<std::size_t>(limit, std::max<std::size_t>(in.size() * 4, 4096)));
  int status = Z_OK;
  Inflated outcome = Inflated::Damaged;
  for (;;) {
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      outcome = Inflated::Whole;
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) break;
    // Space left over without the stream's end means the input ran out first, which counts as
    // damage.
    if (stream.avail_out != 0) break;  // the input ended before the stream did
    // A buffer full at the limit with the stream still going is reported as TooLarge, not as
    // damage.
    if (out.size() == limit) {
      outcome = Inflated::TooLarge;
      break;
    }
    out.resize(std::min(limit, out.size() * 2));
  }
  // Only a whole stream keeps its bytes; any other outcome leaves `out` empty.
  out.resize(outcome == Inflated::Whole ? stream.total_out : 0);
  inflateEnd(&stream);
  return outcome;
}

// The text after an iTXt's keyword, compression flag and method, language
// tag and translated keyword, inflated when it is compressed.
std::optional<std::vector<std::uint8_t>> xmpPacket(std::span<const std::uint8_t> body, Inflated& outcome) {
  outcome = Inflated::Damaged;
  std::size_t at = sizeof kXmpKeyword;  // past the keyword's NUL
  if (body.size() < at + 2) return std::nullopt;
  // The flag byte is read and the method byte after it is skipped unchecked.
  const bool compressed = body[at] != 0;
  at += 2;
  for (int field = 0; field < 2; ++field) {  // language tag, translated keyword
    const auto end = std::find(body.begin() + static_cast<std::ptrdiff_t>(at), body.end(), 0);
    if (end == body.end()) return std::nullopt;
    at = static_cast<std::size_t>(end - body.begin()) + 1;
  }
  const std::span<const std::uint8_t> text = body.subspan(at);
  std::vector<std::uint8_t> packet;
  if (!compressed) {
    if (text.size() > kPngMetadataLimit) {
      outcome = Inflated::TooLarge;
      return std::nullopt;
    }
    packet.assign(text.begin(), text.end());
  } else if ((outcome = inflateLimited(text, kPngMetadataLimit, packet)) != Inflated::Whole) {
    return std::nullopt;
  }
  // An empty packet returns nothing with the outcome Whole, so the caller adds no warning for it.
  outcome = Inflated::Whole;
  if (packet.empty()) return std::nullopt;
  return packet;
}

void warnLeftOut(Inflated outcome, const char* what, std::vector<std::string>& warnings) {
  if (outcome == Inflated::TooLarge)
    warnings.push_back(std::string(what) + " is larger than " + std::to_string(kPngMetadataLimit >> 20) +
                       " MB and is left out");
  else warnings.push_back(std::string(what) + " is damaged and is left out");
}

}  // namespace

PngChunks walkPngChunks(std::span<const std::uint8_t> bytes) {
  PngChunks chunks;
  const std::size_t size = bytes.size();
  std::size_t at = std::min(kSignatureSize, size);
  show(chunks.shown, 0, at);
  while (size - at >= kChunkFrame) {
    const std::uint32_t length = bigEndian32(bytes.data() + at);
    const std::uint8_t* type = bytes.data() + at + 4;
    if (length > kLongestChunk) break;
    // The chunk is cut short. `held` is what follows its type, at most the stated length: length
    // 1000 with 500 bytes after the type gives 500.
    if (length > size - at - kChunkFrame) {  // cut short
      const std::size_t held = std::min<std::size_t>(length, size - at - 8);
      if (readHere(type)) {
        // A cut metadata chunk is neither read nor shown, and nothing after it is shown either.
        at = size;  // nothing after it to read
      } else {
        chunks.cutLengthAt = at;
        chunks.cutLength = static_cast<std::uint32_t>(held);
      }
      break;
    }
    const std::size_t end = at + kChunkFrame + length;
    if (!readHere(type)) {
      show(chunks.shown, at, end);
      at = end;
      // The walk ends after IEND, and the final show() still passes any bytes after it to libspng.
      if (isType(type, "IEND")) break;
      continue;
    }
    const std::span<const std::uint8_t> body = bytes.subspan(at + 8, length);
    // A bad CRC drops the chunk silently. Text chunks other than the XMP iTXt are neither shown
    // nor kept.
    if (crcHolds(bytes, at, length)) {
      if (isType(type, "eXIf") && chunks.exif.empty()) chunks.exif = body;
      if (isType(type, "iCCP") && chunks.iccp.empty()) chunks.iccp = body;
      if (isType(type, "iTXt") && chunks.xmpItxt.empty() && isXmpItxt(body)) chunks.xmpItxt = body;
    }
    at = end;
  }
  show(chunks.shown, at, size);
  return chunks;
}

std::uint64_t pngMetadataBytes(const PngChunks& chunks) {
  const auto inflated = [](std::size_t compressed) {
    return compressed == 0 ? 0 : std::min<std::uint64_t>(kPngMetadataLimit, compressed * kMostInflation);
  };
  // This is a ceiling. The EXIF prefix and the XMP name, with its NUL, are counted even when there
  // is no chunk, and compressed bodies are weighed as the kMostInflation bound allows.
  return sizeof kExifName + chunks.exif.size() + inflated(chunks.iccp.size()) + sizeof kXmpName +
         inflated(chunks.xmpItxt.size());
}

std::vector<std::uint8_t> pngExifPayload(std::span<const std::uint8_t> exif) {
  // eXIf holds the TIFF block; some writers put JPEG's name before it.
  if (exif.size() >= sizeof kExifName && std::memcmp(exif.data(), kExifName, sizeof kExifName) == 0)
    exif = exif.subspan(sizeof kExifName);
  // Eight bytes is a TIFF header: a byte-order mark, 42, and the first directory's offset.
  if (exif.size() < 8 || (std::memcmp(exif.data(), "II*\0", 4) != 0 && std::memcmp(exif.data(), "MM\0*", 4) != 0))
    return {};
  std::vector<std::uint8_t> payload(kExifName, kExifName + sizeof kExifName);
  payload.insert(payload.end(), exif.begin(), exif.end());
  return payload;
}

PhotoMetadata pngMetadata(const PngChunks& chunks, std::vector<std::string>& warnings) {
  PhotoMetadata metadata;
  metadata.exif = pngExifPayload(chunks.exif);
  // There is a warning only when an eXIf chunk existed but held no TIFF block.
  if (metadata.exif.empty() && !chunks.exif.empty()) warnings.emplace_back("its EXIF block is damaged and is left out");

  if (!chunks.iccp.empty()) {
    // A profile name of 1 to 79 bytes, its NUL, method 0 (deflate), the stream.
    const auto nul = std::find(chunks.iccp.begin(), chunks.iccp.end(), 0);
    const std::size_t nameLength = static_cast<std::size_t>(nul - chunks.iccp.begin());
    Inflated outcome = Inflated::Damaged;
    // A name length outside 1 to 79, no stream bytes after the method, or a method other than 0
    // leaves the outcome as Damaged without inflating.
    if (nameLength >= 1 && nameLength <= 79 && chunks.iccp.size() > nameLength + 2 && chunks.iccp[nameLength + 1] == 0)
      outcome = inflateLimited(chunks.iccp.subspan(nameLength + 2), kPngMetadataLimit, metadata.icc);
    if (outcome != Inflated::Whole) {
      // Nothing of a profile that failed is kept.
      metadata.icc.clear();
      warnLeftOut(outcome, "its color profile", warnings);
    }
  }

  if (!chunks.xmpItxt.empty()) {
    Inflated outcome = Inflated::Damaged;
    if (std::optional<std::vector<std::uint8_t>> packet = xmpPacket(chunks.xmpItxt, outcome)) {
      metadata.xmp.assign(kXmpName, kXmpName + sizeof kXmpName);
      metadata.xmp.insert(metadata.xmp.end(), packet->begin(), packet->end());
    } else if (outcome != Inflated::Whole) {
      warnLeftOut(outcome, "its XMP packet", warnings);
    }
  }
  return metadata;
}

}  // namespace zelvane
