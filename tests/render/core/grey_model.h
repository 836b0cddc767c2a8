// A plain per-pixel model of grey conversion and of screening, written from the rules without
// any of the module's shortcuts, for comparison with the module.
#pragma once

#include <cstdint>
#include <vector>

#include <win/winddi.h>

namespace grey_model {

inline uint8_t luminance(uint32_t r, uint32_t g, uint32_t b) { return uint8_t((30 * r + 59 * g + 11 * b) / 100); }
inline uint8_t grey_of(ULONG colour) { return luminance(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// Pixel value x of a row of a packed source of `bits` bits per pixel (1, 4, 8, 16, 24, 32).
inline uint32_t pixel(const uint8_t* row, int bits, int64_t x) {
  switch (bits) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0xF;
    case 8: return row[x];
    case 16: return row[2 * x] + 256u * row[2 * x + 1];
    case 24: return row[3 * x] + 256u * row[3 * x + 1] + 65536u * row[3 * x + 2];
    default: return row[4 * x] + 256u * row[4 * x + 1] + 65536u * row[4 * x + 2] + 16777216u * row[4 * x + 3];
  }
}

// A colour component under a bit-field mask: the lowest set bit below `search_bits` gives the
// shift, the mask shifted down the largest value (cut to 16 bits for 16-bit sources).
inline uint32_t component(uint32_t p, uint32_t mask, int search_bits, bool cut_to_16) {
  int shift = 0;
  while (shift < search_bits && !(mask & (1u << shift))) ++shift;
  if (shift == search_bits) shift = 0;
  uint64_t largest = mask >> shift;
  if (cut_to_16) largest &= 0xFFFF;
  if (largest == 0) return 0;
  return uint32_t(uint64_t((p & mask) >> shift) * 255 / largest) & 0xFF;
}

// The page position modulo 16 of a phase coordinate.
inline int mod16(int64_t v) { return int(((v % 16) + 16) % 16); }

// A 1-bit pixel screened from grey g with threshold matrix `t` (16 x 16): a dot (bit 0) where
// the threshold exceeds the grey.
inline bool paper(const std::vector<uint8_t>& t, int64_t page_x, int64_t page_y, uint8_t g) {
  return !(t[mod16(page_y) * 16 + mod16(page_x)] > g);
}

}  // namespace grey_model
