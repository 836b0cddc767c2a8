// The blend arithmetic on 16-bit lanes, one lane a byte of a pixel. Every intermediate fits:
// s A + d (255 - A) + 127 <= 65152. Division by 255 with rounding as the per-pixel path does it,
// (v + 127) / 255, is ((v' + 1 + (v' >> 8)) >> 8) for v' = v + 127, exact for every v' below
// 65536 (checked over the whole range by the tests through the general path).
//
// Portable kernels take four pixels a block (SSE2, part of every x86-64); the AVX2 kernels,
// chosen at run time, take eight.
#include "platform/engine/blend_rows.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

#include "platform/engine/rop.h"

namespace engine {

namespace {

// One step of the arithmetic on lanes of 16 bits: SSE2 holds two pixels a register, AVX2 four
// (its unpack and pack instructions work within 128-bit halves, so the pixel order survives
// the round trip without a permute). The pack saturates, which clamps the per-pixel sum. The
// macro writes the helpers once for each instruction set, with its target attribute, so that
// they inline into the kernel of the same set with every compiler.
#define BLEND_HELPERS(NS, ATTR, V, P, W)                                                        \
  namespace NS {                                                                                \
  ATTR inline V div255(V v) {                                                                   \
    v = P##_add_epi16(v, P##_set1_epi16(127));                                                  \
    return P##_srli_epi16(P##_add_epi16(P##_add_epi16(v, P##_set1_epi16(1)), P##_srli_epi16(v, 8)), 8); \
  }                                                                                             \
  ATTR inline V lanes(V s, V d, V A, uint32_t constant, bool per_pixel) {                       \
    const V c255 = P##_set1_epi16(255);                                                         \
    const V keep = P##_set1_epi64x(0xFFFF000000000000LL); /* the fourth byte of each pixel */   \
    V out;                                                                                      \
    if (per_pixel && constant == 255) {                                                         \
      /* Full constant weight: the premultiplied source passes unscaled. */                     \
      const V a = P##_shufflehi_epi16(P##_shufflelo_epi16(s, 0xFF), 0xFF);                      \
      out = P##_add_epi16(s, div255(P##_mullo_epi16(d, P##_sub_epi16(c255, a))));               \
    } else if (per_pixel) {                                                                     \
      V a = P##_shufflehi_epi16(P##_shufflelo_epi16(s, 0xFF), 0xFF);                            \
      a = div255(P##_mullo_epi16(a, A));                                                        \
      out = P##_add_epi16(div255(P##_mullo_epi16(s, A)),                                        \
                          div255(P##_mullo_epi16(d, P##_sub_epi16(c255, a))));                  \
    } else {                                                                                    \
      out = div255(P##_add_epi16(P##_mullo_epi16(s, A), P##_mullo_epi16(d, P##_sub_epi16(c255, A)))); \
    }                                                                                           \
    return P##_or_si##W(P##_andnot_si##W(keep, out), P##_and_si##W(keep, d));                   \
  }                                                                                             \
  ATTR inline void block(const uint32_t* src_px, uint8_t* dst_px, V A, uint32_t constant, bool per_pixel) { \
    const V zero = P##_setzero_si##W();                                                         \
    const V sp = P##_loadu_si##W(reinterpret_cast<const V*>(src_px));                           \
    const V dp = P##_loadu_si##W(reinterpret_cast<const V*>(dst_px));                           \
    const V lo = lanes(P##_unpacklo_epi8(sp, zero), P##_unpacklo_epi8(dp, zero), A, constant, per_pixel); \
    const V hi = lanes(P##_unpackhi_epi8(sp, zero), P##_unpackhi_epi8(dp, zero), A, constant, per_pixel); \
    P##_storeu_si##W(reinterpret_cast<V*>(dst_px), P##_packus_epi16(lo, hi));                   \
  }                                                                                             \
  }  // namespace NS

BLEND_HELPERS(sse2, , __m128i, _mm, 128)
BLEND_HELPERS(avx2, __attribute__((target("avx2"))), __m256i, _mm256, 256)

inline void blend_tail(const uint32_t* src, uint8_t* dst, size_t i, size_t n, uint32_t constant, bool per_pixel) {
  for (; i < n; ++i) {
    const uint32_t a = per_pixel ? ((src[i] >> 24) * constant + 127) / 255 : constant;
    for (int c = 0; c < 3; ++c) {
      const uint32_t s = (src[i] >> (8 * c)) & 0xFF, d = dst[4 * i + c];
      dst[4 * i + c] = uint8_t(per_pixel ? std::min<uint32_t>(255, (s * constant + 127) / 255 + (d * (255 - a) + 127) / 255)
                                         : (s * constant + d * (255 - constant) + 127) / 255);
    }
  }
}

void blend_portable(const uint32_t* src, uint8_t* dst, size_t n, uint32_t constant, bool per_pixel) {
  const __m128i A = _mm_set1_epi16(short(constant));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) sse2::block(src + i, dst + 4 * i, A, constant, per_pixel);
  blend_tail(src, dst, i, n, constant, per_pixel);
}

__attribute__((target("avx2"))) void blend_avx2(const uint32_t* src, uint8_t* dst, size_t n, uint32_t constant,
                                                bool per_pixel) {
  const __m256i A = _mm256_set1_epi16(short(constant));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) avx2::block(src + i, dst + 4 * i, A, constant, per_pixel);
  blend_tail(src, dst, i, n, constant, per_pixel);
}

}  // namespace

void blend_span(const uint32_t* src, uint8_t* dst, size_t n, uint32_t constant, bool per_pixel) {
  (wide_kernels_active() ? blend_avx2 : blend_portable)(src, dst, n, constant, per_pixel);
}

}  // namespace engine
