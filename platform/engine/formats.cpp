#include "platform/engine/formats.h"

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
  for (; j + 8 <= out_bytes && j + base + 8 <= src_last; j += 8) {
    const uint8_t* p = src + j + base;
    uint64_t v = (load_be64(p) << r) | (uint64_t(p[8]) >> (8 - r));
    store_be64(dst + j, v);
  }
  for (; j < out_bytes; ++j)
    dst[j] = uint8_t((src_byte(j + base) << r) | (src_byte(j + base + 1) >> (8 - r)));
}

}  // namespace engine
