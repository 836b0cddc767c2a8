// The blend arithmetic on 16-bit lanes, one lane a byte of a pixel. Every intermediate fits:
// s A + d (255 - A) + 127 <= 65152. Division by 255 with rounding as the per-pixel path does it,
// (v + 127) / 255, is ((v' + 1 + (v' >> 8)) >> 8) for v' = v + 127, exact for every v' below
// 65536 (checked over the whole range by the tests through the general path).
//
// Portable kernels take four pixels a block (two SSE2 registers of lanes); the AVX2 kernels,
// chosen at run time, take eight.
#include "platform/engine/blend_rows.h"

#include <algorithm>
#include <cstring>

#include "platform/engine/rop.h"

namespace engine {

namespace {

template <int K>
struct Block {
  typedef uint8_t Bytes __attribute__((vector_size(4 * K)));
  typedef uint16_t Lanes __attribute__((vector_size(8 * K)));
  typedef uint32_t Pixels __attribute__((vector_size(4 * K)));
};

template <class L>
inline __attribute__((always_inline)) L div255(L v) {
  return (v + 1 + (v >> 8)) >> 8;
}

template <int K>
inline __attribute__((always_inline)) void blend_block(const uint32_t* src, uint8_t* dst, uint32_t constant,
                                                      bool per_pixel) {
  using B = Block<K>;
  typename B::Pixels sp, dp;
  std::memcpy(&sp, src, sizeof sp);
  std::memcpy(&dp, dst, sizeof dp);
  typename B::Lanes s = __builtin_convertvector((typename B::Bytes)sp, typename B::Lanes);
  typename B::Lanes d = __builtin_convertvector((typename B::Bytes)dp, typename B::Lanes);
  // The fourth byte of each target pixel is kept: lanes 3, 7, ... take d back at the end.
  typename B::Lanes keep;
  for (int i = 0; i < 4 * K; ++i) keep[i] = (i & 3) == 3 ? 0xFFFF : 0;
  const typename B::Lanes A = typename B::Lanes{} + uint16_t(constant);
  typename B::Lanes out;
  if (per_pixel) {
    typename B::Pixels alpha = (sp >> 24) * 0x01010101u;
    typename B::Lanes a = __builtin_convertvector((typename B::Bytes)alpha, typename B::Lanes);
    a = div255(a * A + 127);
    typename B::Lanes sa = div255(s * A + 127);
    out = sa + div255(d * (255 - a) + 127);
    const typename B::Lanes over = (typename B::Lanes)(out > 255);
    out = (out & ~over) | (over & 255);
  } else {
    out = div255(s * A + d * (255 - A) + 127);
  }
  out = (out & ~keep) | (d & keep);
  typename B::Bytes packed = __builtin_convertvector(out, typename B::Bytes);
  std::memcpy(dst, &packed, sizeof packed);
}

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
  size_t i = 0;
  for (; i + 4 <= n; i += 4) blend_block<4>(src + i, dst + 4 * i, constant, per_pixel);
  blend_tail(src, dst, i, n, constant, per_pixel);
}

__attribute__((target("avx2"))) void blend_avx2(const uint32_t* src, uint8_t* dst, size_t n, uint32_t constant,
                                                bool per_pixel) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) blend_block<8>(src + i, dst + 4 * i, constant, per_pixel);
  blend_tail(src, dst, i, n, constant, per_pixel);
}

}  // namespace

void blend_span(const uint32_t* src, uint8_t* dst, size_t n, uint32_t constant, bool per_pixel) {
  (wide_kernels_active() ? blend_avx2 : blend_portable)(src, dst, n, constant, per_pixel);
}

}  // namespace engine
