#pragma once
// Reads bits, most significant first, from a byte range, as the parameter
// sets of HEVC and AV1 store their fields: past the end it answers 0 and
// marks the reader short, so the bounds live here, not before every read.
#include <cstddef>
#include <cstdint>

namespace zelvane {

class BitReader {
 public:
  BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next `count` bits (at most 32) as a number.
  std::uint32_t bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | bit();
    return value;
  }
  bool flag() { return bit() != 0; }
  void skip(int count) {
    for (int i = 0; i < count; ++i) bit();
  }
  // An unsigned Exp-Golomb number (HEVC's ue(v)); one longer than 32 bits
  // cannot be a size and marks the reader short.
  std::uint32_t exponentialGolomb() {
    int zeros = 0;
    while (bit() == 0) {
      if (short_ || ++zeros > 31) return markShort();
    }
    return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + bits(zeros));
  }
  // AV1's uvlc(): the same code, read to its end even when it overflows.
  std::uint32_t av1Uvlc() {
    int zeros = 0;
    while (bit() == 0) {
      if (short_ || ++zeros > 32) return markShort();
    }
    if (zeros >= 32) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + bits(zeros));
  }

  bool isShort() const { return short_; }

 private:
  std::uint32_t bit() {
    if (position_ >= size_ * 8) return markShort();
    const std::uint32_t value = (data_[position_ / 8] >> (7 - position_ % 8)) & 1u;
    ++position_;
    return value;
  }
  std::uint32_t markShort() {
    short_ = true;
    position_ = size_ * 8;
    return 0;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;  // in bits
  bool short_ = false;
};

}  // namespace zelvane
