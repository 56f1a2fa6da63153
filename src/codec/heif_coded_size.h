#pragma once
// The size a HEVC or AV1 decoder makes a coded picture, read from the
// sequence headers (HEVC's SPS, AV1's sequence header OBU) that its
// configuration box (hvcC, av1C) and its coded data carry. This, not what the
// boxes around it say (ispe, clap), is what the decoder allocates.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zelvane {

struct CodedSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(CodedSize, CodedSize) = default;
};

// What a decoder configuration box declares.
struct DecoderConfig {
  int nalLengthBytes = 4;  // HEVC: the bytes before each NAL unit of the item's data
  int bitsPerSample = 8;
  std::vector<CodedSize> sizes;  // of each sequence header it holds
};

// The payload of an hvcC or av1C property (after its box header), or nothing
// when it is broken.
std::optional<DecoderConfig> readHevcConfig(std::span<const std::uint8_t> hvcC);
std::optional<DecoderConfig> readAv1Config(std::span<const std::uint8_t> av1C);

// Adds the sizes of the sequence headers inside an item's coded data: HEVC
// NAL units each after its length, AV1 OBUs. Data that breaks off ends the
// walk; the decoder judges it.
void addHevcDataSizes(std::span<const std::uint8_t> data, int nalLengthBytes, std::vector<CodedSize>& sizes);
void addAv1DataSizes(std::span<const std::uint8_t> data, std::vector<CodedSize>& sizes);

}  // namespace zelvane
