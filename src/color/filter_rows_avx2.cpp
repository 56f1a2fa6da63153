// The filter pass eight pixels to a 256-bit register.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#include "color/filter_wedges.h"

#define ZELVANE_AVX2 __attribute__((target("avx2")))
#define ZELVANE_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace zelvane {
namespace {

// Pixels are held one to a 32-bit lane as bytes R,G,B,x (x: alpha, or 0).
// Only those registers live from start to end of a block: with 16 registers,
// every other value is made again from them where it is needed.

// The wedges as registers, each factor in every lane.
struct Factors {
  __m256i invert;
  int count;
  __m256i from[kMaxGrayWedges];
  __m256i to[kMaxGrayWedges];
};

ZELVANE_AVX2 void loadFactors(Factors& f, const GrayWedges& wedges) {
  f.invert = _mm256_set1_epi32(wedges.invert);
  f.count = wedges.count;
  for (int i = 0; i < wedges.count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    f.from[i] = _mm256_set1_epi32(static_cast<int>(wedges.from[at]));
    f.to[i] = _mm256_set1_epi32(static_cast<int>(wedges.to[at]));
  }
}

// v = (r - g, g - b) as a 16-bit pair.
ZELVANE_AVX2_INLINE __m256i differences(__m256i x) {
  const __m256i redBlue = _mm256_and_si256(x, _mm256_set1_epi32(0x00FF00FF));
  const __m256i greenX = _mm256_srli_epi16(x, 8);
  const __m256i redGreen = _mm256_blend_epi16(redBlue, _mm256_slli_epi32(greenX, 16), 0xAA);
  const __m256i greenBlue = _mm256_blend_epi16(greenX, redBlue, 0xAA);
  return _mm256_sub_epi16(redGreen, greenBlue);
}

// The sign bit of each lane of `sign` says whether that pixel turns gray.
template <int kGroups>
ZELVANE_AVX2_INLINE void decide(const __m256i (&px)[kGroups], __m256i (&sign)[kGroups], const Factors& f) {
  __m256i v[kGroups];
#pragma GCC unroll 4
  for (int i = 0; i < kGroups; ++i) {
    v[i] = differences(px[i]);
    sign[i] = f.invert;
  }
  for (int j = 0; j < f.count; ++j) {
#pragma GCC unroll 4
    for (int i = 0; i < kGroups; ++i) {
      const __m256i inside = _mm256_andnot_si256(_mm256_madd_epi16(v[i], f.from[j]), _mm256_madd_epi16(v[i], f.to[j]));
      sign[i] = _mm256_xor_si256(sign[i], inside);
    }
  }
}

// The pixels with the gray level in R, G and B where `sign` says so; byte x
// stays as it was when kKeepX, and is left as anything otherwise.
template <bool kKeepX>
ZELVANE_AVX2_INLINE __m256i grayWhereSigned(__m256i x, __m256i sign) {
  // S = 2126 r + 7152 g + 722 b from the 16-bit pairs (r, b) and (g, x); the
  // gray is S / 10000 rounded to nearest.
  const __m256i redBlue = _mm256_and_si256(x, _mm256_set1_epi32(0x00FF00FF));
  const __m256i greenX = _mm256_srli_epi16(x, 8);
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(redBlue, _mm256_set1_epi32(kGraySumRed | kGraySumBlue << 16)),
                                       _mm256_madd_epi16(greenX, _mm256_set1_epi32(kGraySumGreen)));
  __m256i gray = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), _mm256_set1_ps(1.0f / kGraySumUnit)));
  const __m256i off = _mm256_sub_epi32(sum, _mm256_mullo_epi32(gray, _mm256_set1_epi32(kGraySumUnit)));
  const __m256i tie = _mm256_cmpeq_epi32(_mm256_abs_epi32(off), _mm256_set1_epi32(kGraySumUnit / 2));
  if (!_mm256_testz_ps(_mm256_castsi256_ps(tie), _mm256_castsi256_ps(sign))) [[unlikely]] {
    // S on a half: the double arithmetic decides, as in the plain pass.
    const int fix = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(tie, sign)));
    alignas(32) std::uint32_t colors[8];
    alignas(32) std::int32_t grays[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(colors), x);
    _mm256_store_si256(reinterpret_cast<__m256i*>(grays), gray);
    for (int i = 0; i < 8; ++i) {
      if (fix & (1 << i)) {
        const std::uint32_t c = colors[i];
        grays[i] = tabledGray(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                              static_cast<int>((c >> 16) & 0xFF));
      }
    }
    gray = _mm256_load_si256(reinterpret_cast<const __m256i*>(grays));
  }
  // Gray in R, G and B; x from the pixel.
  __m256i grayed = _mm256_shuffle_epi8(gray, _mm256_setr_epi8(0, 0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1, 0,
                                                              0, 0, -1, 4, 4, 4, -1, 8, 8, 8, -1, 12, 12, 12, -1));
  if constexpr (kKeepX) grayed = _mm256_or_si256(grayed, _mm256_andnot_si256(_mm256_set1_epi32(0xFFFFFF), x));
  return _mm256_castps_si256(
      _mm256_blendv_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(grayed), _mm256_castsi256_ps(sign)));
}

ZELVANE_AVX2_INLINE __m256i loadHalves(const std::uint8_t* low, const std::uint8_t* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

// 32 pixels, 96 bytes of R,G,B. All loads come before the stores and stay
// inside the 96 bytes, so no load waits on a store that only partly covers it.
ZELVANE_AVX2_INLINE void filterBlock24(std::uint8_t* p, const Factors& f) {
  // Pixels 0-3 of a group of eight from bytes 0-11 of the low half, pixels
  // 4-7 from bytes 4-15 of the high half, loaded 8 bytes later.
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 4, 5, 6, -1, 7, 8, 9,
                                          -1, 10, 11, 12, -1, 13, 14, 15, -1);
  __m256i px[4], sign[4];
#pragma GCC unroll 4
  for (std::size_t i = 0; i < 4; ++i) px[i] = _mm256_shuffle_epi8(loadHalves(p + 24 * i, p + 24 * i + 8), spread);
  decide(px, sign, f);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) px[i] = grayWhereSigned<false>(px[i], sign[i]);
  // Each half packs its 12 bytes to the bottom; the six used 32-bit words of
  // a group then go where the 24 bytes of the group belong in the output.
  const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9,
                                        10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i g0 =
      _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(px[0], pack), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0));
  const __m256i g1 =
      _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(px[1], pack), _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 1));
  const __m256i g2 =
      _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(px[2], pack), _mm256_setr_epi32(5, 6, 0, 0, 0, 1, 2, 4));
  const __m256i g3 =
      _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(px[3], pack), _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_blend_epi32(g0, g1, 0xC0));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32), _mm256_blend_epi32(g1, g2, 0xF0));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 64), _mm256_blend_epi32(g2, g3, 0xFC));
}

// 32 pixels, 128 bytes of R,G,B,A.
ZELVANE_AVX2_INLINE void filterBlock32(std::uint8_t* p, const Factors& f) {
  __m256i px[4], sign[4];
#pragma GCC unroll 4
  for (std::size_t i = 0; i < 4; ++i) px[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
  decide(px, sign, f);
#pragma GCC unroll 4
  for (std::size_t i = 0; i < 4; ++i) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 32 * i), grayWhereSigned<true>(px[i], sign[i]));
  }
}

constexpr std::size_t kBlockPixels = 32;

#define ZELVANE_SPAN_TARGET ZELVANE_AVX2
#include "color/filter_span_blocks.h"
#undef ZELVANE_SPAN_TARGET

}  // namespace

void filterSpanAvx2(std::uint8_t* p, std::size_t pixels, int bytesPerPixel, const GrayWedges& wedges) {
  if (bytesPerPixel == 4) {
    filterSpan<4>(p, pixels, wedges);
  } else {
    filterSpan<3>(p, pixels, wedges);
  }
}

}  // namespace zelvane

#endif
