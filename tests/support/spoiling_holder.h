#pragma once
// A holder of a file's bytes that spoils those a reader says it is done
// with: a reader that truly reads on from where it says decodes the spoilt
// copy as it decodes the file itself. It keeps how far the reader said it
// had read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/decode_budget.h"
#include "core/picture.h"

namespace zelvane {

class SpoilingHolder final : public HeldBytes {
 public:
  explicit SpoilingHolder(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint64_t farthest() const { return farthest_; }

  void doneBefore(std::uint64_t offset) override {
    const std::uint64_t end = std::min<std::uint64_t>(offset, bytes_.size());
    if (end <= farthest_) return;
    std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(farthest_),
              bytes_.begin() + static_cast<std::ptrdiff_t>(end), std::uint8_t{0xA5});
    farthest_ = end;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t farthest_ = 0;
};

// Decodes `bytes` with `decode` as they are, then through a SpoilingHolder:
// the two pictures must agree in every pixel and in their damage. How far
// the reader said it had read.
template <typename Decode>
std::uint64_t farthestReadWhenSpoilt(Decode decode, const std::vector<std::uint8_t>& bytes) {
  const Result<Picture> file = decode(std::span<const std::uint8_t>(bytes), DecodeBudget{});
  SpoilingHolder holder(bytes);
  DecodeBudget budget;
  budget.held = &holder;
  const Result<Picture> spoilt = decode(holder.bytes(), budget);
  EXPECT_TRUE(file) << file.failure().reason;
  EXPECT_TRUE(spoilt) << spoilt.failure().reason;
  if (!file || !spoilt) return 0;
  EXPECT_EQ(file->width(), spoilt->width());
  EXPECT_EQ(file->height(), spoilt->height());
  EXPECT_EQ(file->format(), spoilt->format());
  const auto rowBytes = static_cast<std::size_t>(file->width()) * static_cast<std::size_t>(file->bytesPerPixel());
  int differentRows = 0;
  for (int y = 0; y < std::min(file->height(), spoilt->height()); ++y)
    differentRows += std::memcmp(file->row(y), spoilt->row(y), rowBytes) != 0;
  EXPECT_EQ(differentRows, 0);
  const auto damage = [](const Picture& p) { return p.readNotes() ? p.readNotes()->damage : std::string(); };
  EXPECT_EQ(damage(*file), damage(*spoilt));
  return holder.farthest();
}

}  // namespace zelvane
