#include "platform/engine/formats.h"

#include <immintrin.h>

#include "platform/engine/rop.h"

namespace engine {

namespace {

inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

inline void store_be64(uint8_t* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// The middle of a shifted copy, 32 bytes at a time: the 16-bit lane shifts carry bits across
// the byte boundary inside a lane, and the byte masks drop exactly those bits. Returns the
// first output byte it did not write.
__attribute__((target("avx2"))) int64_t shift_run_avx2(uint8_t* dst, const uint8_t* src, int64_t j,
                                                       int64_t base, int r, int64_t out_bytes,
                                                       int64_t src_last) {
  const __m256i keep_left = _mm256_set1_epi8(char(uint8_t(0xFFu << r)));
  const __m256i keep_right = _mm256_set1_epi8(char(uint8_t(0xFFu >> (8 - r))));
  const __m128i count_left = _mm_cvtsi32_si128(r), count_right = _mm_cvtsi32_si128(8 - r);
  for (; j + 32 <= out_bytes && j + base + 32 <= src_last; j += 32) {
    const uint8_t* p = src + j + base;
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    __m256i left = _mm256_and_si256(_mm256_sll_epi16(a, count_left), keep_left);
    __m256i right = _mm256_and_si256(_mm256_srl_epi16(b, count_right), keep_right);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), _mm256_or_si256(left, right));
  }
  return j;
}

int64_t shift_run_sse2(uint8_t* dst, const uint8_t* src, int64_t j, int64_t base, int r,
                       int64_t out_bytes, int64_t src_last) {
  const __m128i keep_left = _mm_set1_epi8(char(uint8_t(0xFFu << r)));
  const __m128i keep_right = _mm_set1_epi8(char(uint8_t(0xFFu >> (8 - r))));
  const __m128i count_left = _mm_cvtsi32_si128(r), count_right = _mm_cvtsi32_si128(8 - r);
  for (; j + 16 <= out_bytes && j + base + 16 <= src_last; j += 16) {
    const uint8_t* p = src + j + base;
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    __m128i left = _mm_and_si128(_mm_sll_epi16(a, count_left), keep_left);
    __m128i right = _mm_and_si128(_mm_srl_epi16(b, count_right), keep_right);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j), _mm_or_si128(left, right));
  }
  return j;
}

}  // namespace

// Output byte j of dst holds the source bits starting at bit b = 8j + (src_bit - dst_bit). With
// that shift not a multiple of 8 each output byte is made of two neighbouring source bytes; the
// middle of the run does the same eight bytes at a time with big-endian words. Source bytes
// outside [src_bit, src_bit + nbits) are never read.
void copy_bits(uint8_t* dst, int dst_bit, const uint8_t* src, int64_t src_bit, int64_t nbits) {
  if (nbits <= 0) return;
  src += src_bit >> 3;
  int sb = int(src_bit & 7);
  int64_t out_bytes = (dst_bit + nbits + 7) >> 3;
  int64_t src_last = (sb + nbits - 1) >> 3;
  int shift = sb - dst_bit;
  if (shift == 0) {
    std::memcpy(dst, src, size_t(out_bytes));
    return;
  }
  auto src_byte = [&](int64_t i) -> unsigned { return (i < 0 || i > src_last) ? 0u : src[i]; };
  // For shift > 0, byte j reads source bytes j and j + 1; for shift < 0, bytes j - 1 and j.
  int64_t base = shift > 0 ? 0 : -1;
  int r = shift > 0 ? shift : 8 + shift;
  int64_t j = 0;
  // Leading byte that reads before the source.
  if (base < 0) {
    dst[0] = uint8_t((src_byte(-1) << r) | (src_byte(0) >> (8 - r)));
    j = 1;
  }
  if (wide_kernels_active()) j = shift_run_avx2(dst, src, j, base, r, out_bytes, src_last);
  j = shift_run_sse2(dst, src, j, base, r, out_bytes, src_last);
  for (; j + 8 <= out_bytes && j + base + 8 <= src_last; j += 8) {
    const uint8_t* p = src + j + base;
    uint64_t v = (load_be64(p) << r) | (uint64_t(p[8]) >> (8 - r));
    store_be64(dst + j, v);
  }
  for (; j < out_bytes; ++j)
    dst[j] = uint8_t((src_byte(j + base) << r) | (src_byte(j + base + 1) >> (8 - r)));
}

}  // namespace engine
