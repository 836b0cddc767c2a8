// The screening kernel. A pixel of grey g is paper where g >= t and a dot where t > g; the bit
// written for paper is 1 in the band's sense and 0 in the other, so a whole output byte is the
// "paper" mask xor a constant.
//
// The vector path compares 16 pixels at once: max(g, t) == g is the unsigned g >= t that SSE2
// lacks, movemask gathers the 16 answers with pixel 0 in bit 0, and a table reverses each byte
// into the engine's order (pixel 0 under 0x80). Reading 16 thresholds at any column is one
// unaligned load because every matrix row is stored with its first 32 entries repeated after it.
//
// Where the processor has AVX2 (chosen at run time) 32 pixels go at once, and the bit order
// needs no table: reversing the bytes within each group of 8 before movemask puts pixel 8k in
// bit 8k + 7, so the 32-bit mask stored little-endian is four bytes in the engine's order.

#include "screening.h"

#include <array>
#include <atomic>

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace dither {
namespace {

std::atomic<bool> portable_only{false};

constexpr std::array<uint8_t, 256> kReversed = [] {
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1) << (7 - b);
    table[v] = static_cast<uint8_t>(r);
  }
  return table;
}();

inline uint8_t paper_byte(const uint8_t* grey, const uint8_t* t) {
  uint8_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint8_t>((grey[i] >= t[i]) << (7 - i));
  return bits;
}

inline void write_pixel(uint8_t* bits, int32_t x, bool one) {
  const uint8_t mask = static_cast<uint8_t>(0x80u >> (x & 7));
  bits[x >> 3] = one ? bits[x >> 3] | mask : bits[x >> 3] & static_cast<uint8_t>(~mask);
}

inline void advance(int& t, int by, int side) {
  t += by;
  if (t >= side) t -= side;
}

#if defined(__SSE2__)
__attribute__((target("avx2"))) int32_t screen_run_avx2(const uint8_t*& grey, uint8_t* bits, int32_t x,
                                                        int32_t x1, const uint8_t* thresholds, int side,
                                                        int& t, uint8_t flip) {
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                           7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const uint32_t flip32 = flip * 0x01010101u;
  for (; x1 - x >= 32; x += 32, grey += 32, advance(t, 32 % side, side)) {
    const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey));
    const __m256i th = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(thresholds + t));
    const __m256i paper = _mm256_cmpeq_epi8(_mm256_max_epu8(g, th), g);
    const uint32_t mask = uint32_t(_mm256_movemask_epi8(_mm256_shuffle_epi8(paper, reverse))) ^ flip32;
    std::memcpy(bits + (x >> 3), &mask, 4);
  }
  return x;
}

const bool cpu_has_avx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

void use_portable_kernels(bool portable) { portable_only.store(portable, std::memory_order_relaxed); }

void screen_row(const uint8_t* grey, uint8_t* bits, int32_t x0, int32_t x1,
                const uint8_t* thresholds, int side, int t0, bool dot_is_zero) {
  const uint8_t flip = dot_is_zero ? 0x00 : 0xFF;
  int32_t x = x0;
  int t = t0;
  // Leading pixels up to a byte boundary, one bit at a time.
  for (; x < x1 && (x & 7) != 0; ++x, ++grey, advance(t, 1, side))
    write_pixel(bits, x, (*grey >= thresholds[t]) == dot_is_zero);
#if defined(__SSE2__)
  if (!portable_only.load(std::memory_order_relaxed)) {
    if (cpu_has_avx2) x = screen_run_avx2(grey, bits, x, x1, thresholds, side, t, flip);
    for (; x1 - x >= 16; x += 16, grey += 16, advance(t, 16, side)) {
      const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey));
      const __m128i th = _mm_loadu_si128(reinterpret_cast<const __m128i*>(thresholds + t));
      const unsigned paper =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(g, th), g)));
      bits[x >> 3] = kReversed[paper & 0xFF] ^ flip;
      bits[(x >> 3) + 1] = kReversed[paper >> 8] ^ flip;
    }
  }
#endif
  for (; x1 - x >= 8; x += 8, grey += 8, advance(t, 8, side))
    bits[x >> 3] = paper_byte(grey, thresholds + t) ^ flip;
  // Trailing pixels of a last, partly covered byte.
  for (; x < x1; ++x, ++grey, advance(t, 1, side))
    write_pixel(bits, x, (*grey >= thresholds[t]) == dot_is_zero);
}

void screen_rect(const ScreenJob& job) {
  const int side = job.matrix->side();
  const int t0 = static_cast<int>(floor_mod(job.page_x + job.x0, side));
  for (int32_t y = job.y0; y < job.y1; ++y) {
    const int r = static_cast<int>(floor_mod(job.page_y + y, side));
    const uint8_t* grey = job.src.row(static_cast<int32_t>(y + job.src_dy)) + (job.x0 + job.src_dx);
    screen_row(grey, job.dst.row(y), job.x0, job.x1, job.matrix->row(r), side, t0, job.dot_is_zero);
  }
}

}  // namespace dither
