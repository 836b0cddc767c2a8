// Pixel formats of engine surfaces: bits per pixel, pixel access and bit-exact row helpers.
//
// Packed layouts: 1-bit rows hold pixel x under bit 0x80 >> (x mod 8); 4-bit rows hold even
// pixels in the high nibble; 16 and 32-bit pixels are little-endian words; a 24-bit pixel is
// three bytes where byte k holds bits 8k to 8k+7 of the pixel value.
#pragma once

#include <cstdint>
#include <cstring>

#include <win/winddi.h>

namespace engine {

// Bits per pixel of a format, 0 for formats that are not plain packed rows.
constexpr int format_bpp(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// The format of plain packed rows of `bpp` bits per pixel, 0 for a count no format has.
constexpr ULONG format_of_bpp(int bpp) {
  switch (bpp) {
    case 1: return BMF_1BPP;
    case 4: return BMF_4BPP;
    case 8: return BMF_8BPP;
    case 16: return BMF_16BPP;
    case 24: return BMF_24BPP;
    case 32: return BMF_32BPP;
    default: return 0;
  }
}

// Bytes of a row of `width` pixels: the bytes its pixels touch, and the row padded to a whole
// number of 32-bit words, as bitmaps lay rows out.
constexpr int64_t packed_row_bytes(int64_t width, int bpp) { return (width * bpp + 7) / 8; }
constexpr int64_t aligned_row_bytes(int64_t width, int bpp) { return (width * bpp + 31) / 32 * 4; }

constexpr bool is_rle_format(ULONG format) { return format == BMF_4RLE || format == BMF_8RLE; }

// Largest pixel value a format holds.
constexpr uint32_t format_value_mask(int bpp) {
  return bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1u;
}

inline uint32_t read_pixel(const uint8_t* row, int bpp, int64_t x) {
  switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xFu;
    case 8: return row[x];
    case 16: return uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
    case 24: {
      const uint8_t* p = row + 3 * x;
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
  }
}

inline void write_pixel(uint8_t* row, int bpp, int64_t x, uint32_t v) {
  switch (bpp) {
    case 1: {
      uint8_t bit = uint8_t(0x80u >> (x & 7));
      row[x >> 3] = (v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? uint8_t((b & 0xF0) | (v & 0xF)) : uint8_t((b & 0x0F) | (v & 0xF) << 4);
      break;
    }
    case 8: row[x] = uint8_t(v); break;
    case 16:
      row[2 * x] = uint8_t(v);
      row[2 * x + 1] = uint8_t(v >> 8);
      break;
    case 24:
      row[3 * x] = uint8_t(v);
      row[3 * x + 1] = uint8_t(v >> 8);
      row[3 * x + 2] = uint8_t(v >> 16);
      break;
    default: std::memcpy(row + 4 * x, &v, 4); break;
  }
}

// Copies nbits bits from src (starting src_bit bits after the most significant bit of src[0])
// to dst (starting dst_bit bits into dst[0]). Bits of dst outside the range may be overwritten
// only within the bytes the range touches; the caller masks edges where that matters.
void copy_bits(uint8_t* dst, int dst_bit, const uint8_t* src, int64_t src_bit, int64_t nbits);

}  // namespace engine
