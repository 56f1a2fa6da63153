// The filter pass sixteen pixels at a time in 512-bit registers, with the
// byte permutes of AVX-512 VBMI to take R,G,B rows apart and back together.
#if defined(__x86_64__) || defined(__i386__)

// GCC 12 takes the "undefined" source register of the 512-bit intrinsics for
// an uninitialised variable once they are inlined into a function of this
// target.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include <cstring>

#include "color/filter_wedges.h"

#define ZELVANE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define ZELVANE_AVX512_INLINE __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

namespace zelvane {
namespace {

// Pixels are held one to a 32-bit lane as bytes R,G,B,x (x: alpha, or 0).

// The wedges as registers, each factor in every lane.
struct Factors {
  __m512i invert;
  int count;
  __m512i from[kMaxGrayWedges];
  __m512i to[kMaxGrayWedges];
};

ZELVANE_AVX512 void loadFactors(Factors& f, const GrayWedges& wedges) {
  f.invert = _mm512_set1_epi32(wedges.invert);
  f.count = wedges.count;
  for (int i = 0; i < wedges.count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    f.from[i] = _mm512_set1_epi32(static_cast<int>(wedges.from[at]));
    f.to[i] = _mm512_set1_epi32(static_cast<int>(wedges.to[at]));
  }
}

// v = (r - g, g - b) as a 16-bit pair.
ZELVANE_AVX512_INLINE __m512i differences(__m512i x) {
  const __m512i redBlue = _mm512_and_si512(x, _mm512_set1_epi32(0x00FF00FF));
  const __m512i greenX = _mm512_srli_epi16(x, 8);
  const __m512i redGreen = _mm512_mask_blend_epi16(0xAAAAAAAAu, redBlue, _mm512_slli_epi32(greenX, 16));
  const __m512i greenBlue = _mm512_mask_blend_epi16(0xAAAAAAAAu, greenX, redBlue);
  return _mm512_sub_epi16(redGreen, greenBlue);
}

// Which pixels of each group turn gray.
ZELVANE_AVX512_INLINE void decide(const __m512i (&px)[4], __mmask16 (&turnsGray)[4], const Factors& f) {
  __m512i v[4], sign[4];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    v[i] = differences(px[i]);
    sign[i] = f.invert;
  }
  for (int j = 0; j < f.count; ++j) {
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
      // sign ^ (~from & to), on the sign bits: inside the wedge.
      sign[i] = _mm512_ternarylogic_epi32(sign[i], _mm512_madd_epi16(v[i], f.from[j]), _mm512_madd_epi16(v[i], f.to[j]),
                                          0xD2);
    }
  }
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) turnsGray[i] = _mm512_cmplt_epi32_mask(sign[i], _mm512_setzero_si512());
}

// The pixels with the gray level in R, G and B where they turn gray; byte x
// stays as it was.
ZELVANE_AVX512_INLINE __m512i grayWhere(__m512i x, __mmask16 turnsGray) {
  // S = 2126 r + 7152 g + 722 b from the 16-bit pairs (r, b) and (g, x); the
  // gray is S / 10000 rounded to nearest.
  const __m512i redBlue = _mm512_and_si512(x, _mm512_set1_epi32(0x00FF00FF));
  const __m512i greenX = _mm512_srli_epi16(x, 8);
  const __m512i sum = _mm512_add_epi32(_mm512_madd_epi16(redBlue, _mm512_set1_epi32(kGraySumRed | kGraySumBlue << 16)),
                                       _mm512_madd_epi16(greenX, _mm512_set1_epi32(kGraySumGreen)));
  __m512i gray = _mm512_cvt_roundps_epi32(_mm512_mul_ps(_mm512_cvtepi32_ps(sum), _mm512_set1_ps(1.0f / kGraySumUnit)),
                                          _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  const __m512i off = _mm512_sub_epi32(sum, _mm512_mullo_epi32(gray, _mm512_set1_epi32(kGraySumUnit)));
  const __mmask16 fix =
      _mm512_mask_cmpeq_epi32_mask(turnsGray, _mm512_abs_epi32(off), _mm512_set1_epi32(kGraySumUnit / 2));
  if (fix != 0) [[unlikely]] {
    // S on a half: the double arithmetic decides, as in the plain pass.
    alignas(64) std::uint32_t colors[16];
    alignas(64) std::int32_t grays[16];
    _mm512_store_si512(colors, x);
    _mm512_store_si512(grays, gray);
    for (int i = 0; i < 16; ++i) {
      if (fix & (1u << i)) {
        const std::uint32_t c = colors[i];
        grays[i] = tabledGray(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                              static_cast<int>((c >> 16) & 0xFF));
      }
    }
    gray = _mm512_load_si512(grays);
  }
  // Byte indices with the top bit set for "zero": bit patterns, not numbers.
  // NOLINTNEXTLINE(bugprone-narrowing-conversions)
  const __m512i gray3 = _mm512_shuffle_epi8(gray, _mm512_set4_epi32(0x800C0C0C, 0x80080808, 0x80040404, 0x80000000));
  // (x & 0xFF000000) | gray3 in the lanes that turn gray.
  return _mm512_mask_ternarylogic_epi32(x, turnsGray, gray3, _mm512_set1_epi32(static_cast<int>(0xFF000000u)), 0xEC);
}

// Byte indexes for the permutes that take R,G,B bytes to 32-bit lanes and
// back; an index of 64 or more picks from the second register of a pair.
struct PermuteBytes {
  std::uint8_t spread[4][64];
  std::uint8_t gather[3][64];
};

constexpr PermuteBytes makePermuteBytes() {
  PermuteBytes t{};
  // Group i (pixels 16 i .. 16 i + 15) lies in bytes 48 i .. 48 i + 47 of the
  // 192 loaded; it is read from the register pair that starts at register
  // i * 48 / 64 (0, 0, 1, 2), whose first byte is byte 64 * that.
  for (int i = 0; i < 4; ++i) {
    const int base = 64 * ((48 * i) / 64);
    for (int lane = 0; lane < 16; ++lane) {
      for (int c = 0; c < 4; ++c) {
        t.spread[i][4 * lane + c] = c == 3 ? 0 : static_cast<std::uint8_t>(48 * i + 3 * lane + c - base);
      }
    }
  }
  // Output byte j of register i is byte c of pixel k, 3 k + c = 64 i + j; pixel
  // k sits in group k / 16, read here as the pair of groups i and i + 1.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 64; ++j) {
      const int k = (64 * i + j) / 3, c = (64 * i + j) % 3;
      t.gather[i][j] = static_cast<std::uint8_t>(4 * (k - 16 * i) + c);
    }
  }
  return t;
}

constexpr PermuteBytes kPermuteBytes = makePermuteBytes();

// 64 pixels, 192 bytes of R,G,B: three whole loads, then three whole stores.
ZELVANE_AVX512_INLINE void filterBlock24(std::uint8_t* p, const Factors& f) {
  const __m512i in0 = _mm512_loadu_si512(p);
  const __m512i in1 = _mm512_loadu_si512(p + 64);
  const __m512i in2 = _mm512_loadu_si512(p + 128);
  constexpr __mmask64 kColorBytes = 0x7777777777777777u;
  const __m512i* spread = reinterpret_cast<const __m512i*>(kPermuteBytes.spread);
  __m512i px[4];
  px[0] = _mm512_maskz_permutex2var_epi8(kColorBytes, in0, _mm512_loadu_si512(spread), in1);
  px[1] = _mm512_maskz_permutex2var_epi8(kColorBytes, in0, _mm512_loadu_si512(spread + 1), in1);
  px[2] = _mm512_maskz_permutex2var_epi8(kColorBytes, in1, _mm512_loadu_si512(spread + 2), in2);
  px[3] = _mm512_maskz_permutex2var_epi8(kColorBytes, in2, _mm512_loadu_si512(spread + 3), in2);
  __mmask16 turnsGray[4];
  decide(px, turnsGray, f);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) px[i] = grayWhere(px[i], turnsGray[i]);
  const __m512i* gather = reinterpret_cast<const __m512i*>(kPermuteBytes.gather);
#pragma GCC unroll 4
  for (std::size_t i = 0; i < 3; ++i) {
    _mm512_storeu_si512(p + 64 * i, _mm512_permutex2var_epi8(px[i], _mm512_loadu_si512(gather + i), px[i + 1]));
  }
}

// 64 pixels, 256 bytes of R,G,B,A.
ZELVANE_AVX512_INLINE void filterBlock32(std::uint8_t* p, const Factors& f) {
  __m512i px[4];
#pragma GCC unroll 4
  for (std::size_t i = 0; i < 4; ++i) px[i] = _mm512_loadu_si512(p + 64 * i);
  __mmask16 turnsGray[4];
  decide(px, turnsGray, f);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) px[i] = grayWhere(px[i], turnsGray[i]);
#pragma GCC unroll 4
  for (std::size_t i = 0; i < 4; ++i) _mm512_storeu_si512(p + 64 * i, px[i]);
}

constexpr std::size_t kBlockPixels = 64;

#define ZELVANE_SPAN_TARGET ZELVANE_AVX512
#include "color/filter_span_blocks.h"
#undef ZELVANE_SPAN_TARGET

}  // namespace

void filterSpanAvx512(std::uint8_t* p, std::size_t pixels, int bytesPerPixel, const GrayWedges& wedges) {
  if (bytesPerPixel == 4) {
    filterSpan<4>(p, pixels, wedges);
  } else {
    filterSpan<3>(p, pixels, wedges);
  }
}

}  // namespace zelvane

#endif
