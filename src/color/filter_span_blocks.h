#pragma once
// The walk of a span of pixels in blocks of one instruction set's width, the
// last pixels through a full block on the side, shared by the AVX2 and
// AVX-512 passes. The including file defines, before it includes this inside
// its own anonymous namespace:
//   ZELVANE_SPAN_TARGET   the target attribute of its instruction set
//   kBlockPixels          the pixels of one block
//   Factors, loadFactors  the wedges in that instruction set's registers
//   filterBlock24/32      one block of R,G,B or R,G,B,A pixels, in place
// (The target attribute must match the block functions', or they could not
// be inlined here: hence an inclusion, not a template taking the set.)

template <int kBytesPerPixel>
ZELVANE_SPAN_TARGET void filterSpan(std::uint8_t* p, std::size_t pixels, const GrayWedges& wedges) {
  constexpr std::size_t kBlockBytes = kBlockPixels * kBytesPerPixel;
  const auto filterBlock =
      [](std::uint8_t * block, const Factors& f) ZELVANE_SPAN_TARGET __attribute__((always_inline)) {
    if constexpr (kBytesPerPixel == 4) {
      filterBlock32(block, f);
    } else {
      filterBlock24(block, f);
    }
  };
  Factors f;
  loadFactors(f, wedges);
  std::size_t i = 0;
  for (; i + kBlockPixels <= pixels; i += kBlockPixels, p += kBlockBytes) filterBlock(p, f);
  if (i == pixels) return;
  alignas(64) std::uint8_t block[kBlockBytes] = {};
  const std::size_t rest = (pixels - i) * kBytesPerPixel;
  std::memcpy(block, p, rest);
  filterBlock(block, f);
  std::memcpy(p, block, rest);
}
