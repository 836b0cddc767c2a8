// The weighted sum s = 30 R + 59 G + 11 B is at most 25500, so it fits 16 bits, and
// s / 100 = ((s * 5243) >> 16) >> 3 for every such s (the multiply-shift exceeds 1/100 by less
// than 2.3e-8, which never carries a product to the next integer; checked below for every s).
//
// The wide kernels take 16 pixels (48 bytes) per 128-bit lane: byte shuffles gather red and
// green as interleaved pairs and blue beside a zero, multiply-add instructions form 30 R + 59 G
// and 11 B in 16-bit lanes, and a high multiply divides by 100.
#include "grey_rows.h"

#include <atomic>
#include <cstdint>

#include "band_pixels.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define GREY_ROWS_X86 1
#endif

namespace {

constexpr bool quotient_exact() {
  for (uint32_t s = 0; s <= kLuminanceMax; ++s)
    if ((((s * 5243u) >> 16) >> 3) != s / 100) return false;
  return true;
}
static_assert(quotient_exact(), "the high multiply equals the division for every sum");

void grey_row_portable(const BYTE* s, BYTE* d, LONG width, int red, int blue) {
  for (LONG x = 0; x < width; ++x, s += 3)
    d[x] = BYTE(((luminance_sum(s[red], s[1], s[blue]) * 5243u) >> 16) >> 3);
}

std::atomic<bool> wide_enabled{true};

#ifdef GREY_ROWS_X86

// Shuffle masks gathering, from the three 16-byte parts of 16 pixels, the byte pairs (R, G) of
// pixels 0-7 or 8-15, and (B, none) likewise. Index 0x80 yields zero.
struct Masks {
  alignas(32) int8_t rg[2][3][16];  // [half][part][byte]
  alignas(32) int8_t b[2][3][16];
  Masks(int red, int blue) {
    for (int half = 0; half < 2; ++half)
      for (int part = 0; part < 3; ++part)
        for (int k = 0; k < 8; ++k) {
          int pixel = half * 8 + k;
          auto pick = [&](int offset) -> int8_t {
            int index = 3 * pixel + offset - 16 * part;
            return index >= 0 && index < 16 ? int8_t(index) : int8_t(0x80);
          };
          rg[half][part][2 * k] = pick(red);
          rg[half][part][2 * k + 1] = pick(1);
          b[half][part][2 * k] = pick(blue);
          b[half][part][2 * k + 1] = int8_t(0x80);
        }
  }
};

const Masks& masks_for(int red) {
  static const Masks bgr(2, 0), rgb(0, 2);
  return red == 2 ? bgr : rgb;
}

__attribute__((target("avx2"))) inline __m256i gather(const __m256i parts[3], const int8_t (*m)[16]) {
  __m256i out = _mm256_setzero_si256();
  for (int p = 0; p < 3; ++p) {
    __m256i mask = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(m[p])));
    out = _mm256_or_si256(out, _mm256_shuffle_epi8(parts[p], mask));
  }
  return out;
}

// 32 pixels per step: pixels 0-15 in the low lane, 16-31 in the high lane.
__attribute__((target("avx2"))) LONG grey_row_avx2(const BYTE* s, BYTE* d, LONG width, int red) {
  const Masks& m = masks_for(red);
  const __m256i w_rg = _mm256_set1_epi16(short(kRedWeight | (kGreenWeight << 8)));
  const __m256i w_b = _mm256_set1_epi16(short(kBlueWeight));
  const __m256i div = _mm256_set1_epi16(short(5243));
  LONG x = 0;
  for (; x + 32 <= width; x += 32, s += 96) {
    __m256i parts[3];
    for (int p = 0; p < 3; ++p)
      parts[p] = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * p))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48 + 16 * p)), 1);
    __m256i sums[2];
    for (int half = 0; half < 2; ++half) {
      __m256i rg = gather(parts, m.rg[half]);
      __m256i b = gather(parts, m.b[half]);
      __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(rg, w_rg), _mm256_mullo_epi16(b, w_b));
      sums[half] = _mm256_srli_epi16(_mm256_mulhi_epu16(sum, div), 3);
    }
    // Each lane packs its own pixels 0-7 and 8-15 in order.
    __m256i packed = _mm256_packus_epi16(sums[0], sums[1]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), packed);
  }
  return x;
}

__attribute__((target("ssse3"))) LONG grey_row_ssse3(const BYTE* s, BYTE* d, LONG width, int red) {
  const Masks& m = masks_for(red);
  const __m128i w_rg = _mm_set1_epi16(short(kRedWeight | (kGreenWeight << 8)));
  const __m128i w_b = _mm_set1_epi16(short(kBlueWeight));
  const __m128i div = _mm_set1_epi16(short(5243));
  LONG x = 0;
  for (; x + 16 <= width; x += 16, s += 48) {
    __m128i parts[3];
    for (int p = 0; p < 3; ++p) parts[p] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * p));
    __m128i sums[2];
    for (int half = 0; half < 2; ++half) {
      __m128i rg = _mm_setzero_si128(), b = _mm_setzero_si128();
      for (int p = 0; p < 3; ++p) {
        rg = _mm_or_si128(rg, _mm_shuffle_epi8(parts[p], _mm_load_si128(reinterpret_cast<const __m128i*>(m.rg[half][p]))));
        b = _mm_or_si128(b, _mm_shuffle_epi8(parts[p], _mm_load_si128(reinterpret_cast<const __m128i*>(m.b[half][p]))));
      }
      __m128i sum = _mm_add_epi16(_mm_maddubs_epi16(rg, w_rg), _mm_mullo_epi16(b, w_b));
      sums[half] = _mm_srli_epi16(_mm_mulhi_epu16(sum, div), 3);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(sums[0], sums[1]));
  }
  return x;
}

const bool has_avx2 = __builtin_cpu_supports("avx2");
const bool has_ssse3 = __builtin_cpu_supports("ssse3");

#endif

}  // namespace

void grey_row_24(const BYTE* source, BYTE* grey, LONG width, int red, int blue) {
  LONG done = 0;
#ifdef GREY_ROWS_X86
  // The shuffles assume green in the middle and red and blue at the two ends.
  if (wide_enabled.load(std::memory_order_relaxed) && red + blue == 2 && (red == 0 || red == 2)) {
    if (has_avx2) done = grey_row_avx2(source, grey, width, red);
    else if (has_ssse3) done = grey_row_ssse3(source, grey, width, red);
  }
#endif
  grey_row_portable(source + 3 * int64_t(done), grey + done, width - done, red, blue);
}

void set_grey_row_kernels_enabled(bool enabled) { wide_enabled.store(enabled); }
