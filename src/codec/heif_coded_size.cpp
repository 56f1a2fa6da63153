#include "codec/heif_coded_size.h"

#include "codec/bit_reader.h"
#include "codec/byte_reader.h"

namespace zelvane {
namespace {

constexpr unsigned kHevcSps = 33;           // NAL unit type of a sequence parameter set
constexpr unsigned kAv1SequenceHeader = 1;  // OBU type

// The SPS's fields up to the picture size sit in its first few dozen bytes;
// this many of its payload, emulation prevention bytes removed, always hold
// them (7 sub-layers of profile and level take 77 bytes).
constexpr std::size_t kSpsBytesRead = 128;

// HEVC hides start codes in its data by a 3 after two zeros: removed here.
std::vector<std::uint8_t> withoutEmulationPrevention(std::span<const std::uint8_t> nal) {
  std::vector<std::uint8_t> payload;
  int zeros = 0;
  for (std::uint8_t byte : nal) {
    if (payload.size() >= kSpsBytesRead) break;
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    payload.push_back(byte);
  }
  return payload;
}

// profile_tier_level() of an SPS with `subLayers` - 1 sub-layers.
void skipProfileTierLevel(BitReader& bits, unsigned maxSubLayersMinus1) {
  bits.skip(88);  // general profile space, tier, profile, compatibility and constraint flags
  bits.skip(8);   // general level
  bool profilePresent[8] = {}, levelPresent[8] = {};
  for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
    profilePresent[i] = bits.flag();
    levelPresent[i] = bits.flag();
  }
  if (maxSubLayersMinus1 > 0)
    for (unsigned i = maxSubLayersMinus1; i < 8; ++i) bits.skip(2);
  for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
    if (profilePresent[i]) bits.skip(88);
    if (levelPresent[i]) bits.skip(8);
  }
}

// A NAL unit, its 2-byte header first; the picture size when it is an SPS.
std::optional<CodedSize> hevcSpsSize(std::span<const std::uint8_t> nal) {
  if (nal.size() < 2 || ((nal[0] >> 1) & 0x3F) != kHevcSps) return std::nullopt;
  const std::vector<std::uint8_t> payload = withoutEmulationPrevention(nal.subspan(2));
  BitReader bits(payload.data(), payload.size());
  bits.skip(4);  // video parameter set id
  const unsigned maxSubLayersMinus1 = bits.bits(3);
  bits.skip(1);  // temporal id nesting
  if (maxSubLayersMinus1 > 6) return CodedSize{};
  skipProfileTierLevel(bits, maxSubLayersMinus1);
  bits.exponentialGolomb();                         // its own id
  if (bits.exponentialGolomb() == 3) bits.skip(1);  // 4:4:4, with separate color planes or not
  CodedSize size;
  size.width = bits.exponentialGolomb();
  size.height = bits.exponentialGolomb();
  // A broken SPS counts as a picture of no size: the decoder refuses it.
  if (bits.isShort()) return CodedSize{};
  return size;
}

// A sequence header OBU's payload; its largest frame.
std::optional<CodedSize> av1SequenceSize(std::span<const std::uint8_t> payload) {
  BitReader bits(payload.data(), payload.size());
  bits.skip(3);  // profile
  bits.skip(1);  // still picture
  const bool reduced = bits.flag();
  if (reduced) {
    bits.skip(5);  // level
  } else {
    bool decoderModel = false;
    unsigned bufferDelayBits = 0;
    if (bits.flag()) {                  // timing info
      bits.skip(64);                    // display tick, time scale
      if (bits.flag()) bits.av1Uvlc();  // ticks a picture
      decoderModel = bits.flag();
      if (decoderModel) {
        bufferDelayBits = bits.bits(5) + 1;
        bits.skip(32 + 5 + 5);  // decoding tick, removal and presentation time lengths
      }
    }
    const bool displayDelay = bits.flag();
    const unsigned operatingPoints = bits.bits(5) + 1;
    for (unsigned i = 0; i < operatingPoints && !bits.isShort(); ++i) {
      bits.skip(12);                       // operating point idc
      if (bits.bits(5) > 7) bits.skip(1);  // level, then tier
      if (decoderModel && bits.flag()) bits.skip(static_cast<int>(2 * bufferDelayBits + 1));
      if (displayDelay && bits.flag()) bits.skip(4);
    }
  }
  const int widthBits = static_cast<int>(bits.bits(4)) + 1;
  const int heightBits = static_cast<int>(bits.bits(4)) + 1;
  CodedSize size;
  size.width = bits.bits(widthBits) + 1;
  size.height = bits.bits(heightBits) + 1;
  if (bits.isShort()) return CodedSize{};
  return size;
}

// Reads AV1's leb128 size; false when it is broken.
bool readLeb128(ByteReader& reader, std::uint64_t& value) {
  value = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t byte = reader.u8();
    value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
    if (!(byte & 0x80)) return !reader.isShort();
  }
  return false;
}

}  // namespace

std::optional<DecoderConfig> readHevcConfig(std::span<const std::uint8_t> hvcC) {
  ByteReader reader(hvcC.data(), hvcC.size());
  DecoderConfig config;
  reader.skip(17);
  config.bitsPerSample = (reader.u8() & 7) + 8;
  reader.skip(3);
  config.nalLengthBytes = (reader.u8() & 3) + 1;
  const unsigned arrays = reader.u8();
  for (unsigned a = 0; a < arrays && !reader.isShort(); ++a) {
    reader.u8();  // completeness and NAL unit type
    const unsigned count = reader.u16be();
    for (unsigned n = 0; n < count && !reader.isShort(); ++n) {
      const unsigned length = reader.u16be();
      const std::uint8_t* nal = reader.take(length);
      if (!nal) break;
      if (std::optional<CodedSize> size = hevcSpsSize({nal, length})) config.sizes.push_back(*size);
    }
  }
  if (reader.isShort()) return std::nullopt;
  return config;
}

std::optional<DecoderConfig> readAv1Config(std::span<const std::uint8_t> av1C) {
  if (av1C.size() < 4 || av1C[0] != 0x81) return std::nullopt;  // marker and version 1
  DecoderConfig config;
  const bool highBitDepth = av1C[2] & 0x40, twelveBit = av1C[2] & 0x20;
  config.bitsPerSample = highBitDepth ? (twelveBit ? 12 : 10) : 8;
  addAv1DataSizes(av1C.subspan(4), config.sizes);
  return config;
}

void addHevcDataSizes(std::span<const std::uint8_t> data, int nalLengthBytes, std::vector<CodedSize>& sizes) {
  ByteReader reader(data.data(), data.size());
  while (reader.remaining() > 0) {
    const std::uint64_t length = reader.unsignedBe(nalLengthBytes);
    if (reader.isShort() || length > reader.remaining()) return;
    const std::uint8_t* nal = reader.take(static_cast<std::size_t>(length));
    if (std::optional<CodedSize> size = hevcSpsSize({nal, static_cast<std::size_t>(length)})) sizes.push_back(*size);
  }
}

void addAv1DataSizes(std::span<const std::uint8_t> data, std::vector<CodedSize>& sizes) {
  ByteReader reader(data.data(), data.size());
  while (reader.remaining() > 0) {
    const std::uint8_t header = reader.u8();
    if (header & 0x04) reader.u8();  // extension
    std::uint64_t length = reader.remaining();
    if ((header & 0x02) && !readLeb128(reader, length)) return;
    if (reader.isShort() || length > reader.remaining()) return;
    const std::uint8_t* payload = reader.take(static_cast<std::size_t>(length));
    if (((header >> 3) & 15) == kAv1SequenceHeader)
      if (std::optional<CodedSize> size = av1SequenceSize({payload, static_cast<std::size_t>(length)}))
        sizes.push_back(*size);
  }
}

}  // namespace zelvane
