// Windows bitmap files: the file header, the info header in every version (OS/2 12 and 16 to 64
// bytes, 40, 52, 56, 108, 124), colour tables of any length, 1, 2, 4, 8, 16, 24 and 32 bits per
// pixel, bit-field masks, RLE4 and RLE8, bottom-up and top-down rows.
//
// Every read is checked against the bytes of the file. Pictures keep their nature: palette
// pictures become indexed bitmaps (2 bits widen to 4), others 24-bit, 32-bit or, when a mask
// gives alpha, 32-bit ARGB.
#include "platform/engine/formats.h"
#include "platform/imaging/decoders.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::imaging {
namespace {

using Gdiplus::Status;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

enum Compression : uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiJpeg = 4, BiPng = 5, BiAlphaBitfields = 6 };

struct Header {
  uint32_t header_size = 0;
  int64_t width = 0, height = 0;
  uint32_t planes = 1, bits = 0, compression = BiRgb, image_size = 0, colours_used = 0;
  int64_t ppm_x = 0, ppm_y = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  bool os2 = false;
  size_t palette_at = 0;
};

// One colour channel of a bit-field mask: where it starts, how wide, and how to widen it to
// eight bits with rounding.
struct Channel {
  uint32_t mask = 0;
  unsigned shift = 0;
  uint64_t max = 0;
  uint8_t operator()(uint32_t pixel) const {
    if (!mask) return 0;
    uint64_t v = (pixel & mask) >> shift;
    return uint8_t((v * 510 + max) / (2 * max));
  }
};

bool make_channel(uint32_t mask, Channel& c) {
  c.mask = mask;
  if (!mask) return true;
  c.shift = unsigned(std::countr_zero(mask));
  uint32_t bits = mask >> c.shift;
  if (bits & (bits + 1)) return false;  // not one contiguous run of bits
  c.max = bits;
  return true;
}

Status read_header(const uint8_t* d, size_t size, Header& h) {
  if (size < 18) return Gdiplus::GenericError;
  h.header_size = u32(d + 14);
  const uint32_t hs = h.header_size;
  bool known = hs == 12 || hs == 16 || hs == 40 || hs == 52 || hs == 56 || hs == 64 || hs == 108 || hs == 124;
  if (!known) return Gdiplus::GenericError;
  if (size < 14 + size_t(hs)) return Gdiplus::GenericError;
  const uint8_t* p = d + 14;
  if (hs == 12) {
    h.os2 = true;
    h.width = u16(p + 4), h.height = u16(p + 6), h.planes = u16(p + 8), h.bits = u16(p + 10);
  } else {
    h.os2 = hs == 16 || hs == 64;
    h.width = int32_t(u32(p + 4)), h.height = int32_t(u32(p + 8));
    h.planes = u16(p + 12), h.bits = u16(p + 14);
    if (hs >= 40) {
      h.compression = u32(p + 16), h.image_size = u32(p + 20);
      h.ppm_x = int32_t(u32(p + 24)), h.ppm_y = int32_t(u32(p + 28));
      h.colours_used = u32(p + 32);
    }
    if (hs >= 52)
      for (int i = 0; i < (hs >= 56 ? 4 : 3); ++i) h.masks[i] = u32(p + 40 + 4 * i);
  }
  h.palette_at = 14 + hs;
  if (hs == 40 && (h.compression == BiBitfields || h.compression == BiAlphaBitfields)) {
    int n = h.compression == BiAlphaBitfields ? 4 : 3;
    if (size < h.palette_at + 4 * size_t(n)) return Gdiplus::GenericError;
    for (int i = 0; i < n; ++i) h.masks[i] = u32(d + h.palette_at + 4 * i);
    h.palette_at += 4 * size_t(n);
  }
  return Gdiplus::Ok;
}

Status check_kind(const Header& h) {
  if (h.planes != 1 || h.width <= 0 || h.height == 0) return Gdiplus::GenericError;
  switch (h.compression) {
    case BiRgb:
      break;
    case BiRle8:
    case BiRle4:
      if (h.bits != (h.compression == BiRle8 ? 8u : 4u)) return Gdiplus::GenericError;
      if (h.height < 0) return Gdiplus::GenericError;  // run-length pictures are bottom-up only
      return Gdiplus::Ok;
    case BiBitfields:
      if (h.os2) return Gdiplus::UnknownImageFormat;  // OS/2 Huffman 1D
      [[fallthrough]];
    case BiAlphaBitfields:
      if (h.bits != 16 && h.bits != 32) return Gdiplus::GenericError;
      return Gdiplus::Ok;
    case BiJpeg:
    case BiPng:
      return Gdiplus::UnknownImageFormat;
    default:
      return Gdiplus::GenericError;
  }
  switch (h.bits) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: return Gdiplus::Ok;
    case 48: case 64: return Gdiplus::UnknownImageFormat;
    default: return Gdiplus::GenericError;
  }
}

Status read_palette(const uint8_t* d, size_t size, size_t pixels_at, const Header& h, Palette& pal) {
  const uint32_t full = 1u << h.bits;
  const size_t entry = h.header_size == 12 ? 3 : 4;
  uint64_t count = h.colours_used ? h.colours_used : full;
  if (h.header_size == 12 && pixels_at > h.palette_at)  // OS/2 tables may be short
    count = std::min<uint64_t>(full, (pixels_at - h.palette_at) / entry);
  if (h.palette_at + count * entry > size) return Gdiplus::GenericError;
  count = std::min<uint64_t>(count, full);  // a longer table keeps only what indexes reach
  if (count == 0) return Gdiplus::GenericError;
  pal.entries.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = d + h.palette_at + i * entry;
    pal.entries[i] = 0xff000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
  }
  return Gdiplus::Ok;
}

// Destination row of file row `file_row` (files store bottom-up unless the height is negative).
uint32_t target_row(const Header& h, uint32_t height, uint32_t file_row) {
  return h.height < 0 ? file_row : height - 1 - file_row;
}

Status read_plain(const uint8_t* src, size_t avail, const Header& h, Decoded& out) {
  const uint64_t row_bytes = uint64_t(engine::aligned_row_bytes(out.width, h.bits));
  const uint64_t last_row = uint64_t(engine::packed_row_bytes(out.width, h.bits));
  if ((out.height - 1) * row_bytes + last_row > avail) return Gdiplus::GenericError;
  Channel ch[4];
  if (h.bits == 16 || h.bits == 32) {
    uint32_t m[4];
    std::memcpy(m, h.masks, sizeof m);
    if (h.compression == BiRgb) {
      if (h.bits == 16) m[0] = 0x7c00, m[1] = 0x3e0, m[2] = 0x1f;
      else m[0] = 0xff0000, m[1] = 0xff00, m[2] = 0xff;
      m[3] = 0;
    }
    uint32_t limit = h.bits == 16 ? 0xffffu : 0xffffffffu;
    for (int i = 0; i < 4; ++i)
      if ((m[i] & ~limit) || !make_channel(m[i], ch[i])) return Gdiplus::GenericError;
    if ((m[0] & m[1]) || (m[0] & m[2]) || (m[1] & m[2]) || ((m[0] | m[1] | m[2]) & m[3]))
      return Gdiplus::GenericError;
  }
  for (uint32_t fy = 0; fy < out.height; ++fy) {
    const uint8_t* s = src + fy * row_bytes;
    uint8_t* d = out.pixels.get() + size_t(target_row(h, out.height, fy)) * out.stride;
    switch (h.bits) {
      case 1: case 4: case 8: case 24:
        std::memcpy(d, s, last_row);
        break;
      case 2:
        for (uint32_t x = 0; x < out.width; ++x) engine::write_pixel(d, 4, x, (s[x >> 2] >> (6 - 2 * (x & 3))) & 3);
        break;
      default: {
        bool alpha = out.format == PixelFormat32bppARGB;
        for (uint32_t x = 0; x < out.width; ++x) {
          uint32_t v = h.bits == 16 ? u16(s + 2 * size_t(x)) : u32(s + 4 * size_t(x));
          uint8_t* q = d + size_t(x) * (alpha || out.format == PixelFormat32bppRGB ? 4 : 3);
          q[0] = ch[2](v), q[1] = ch[1](v), q[2] = ch[0](v);
          if (alpha) q[3] = ch[3](v);
          else if (out.format == PixelFormat32bppRGB) q[3] = 0xff;
        }
      }
    }
  }
  return Gdiplus::Ok;
}

// RLE8 and RLE4: runs and literal groups over bottom-up rows, with end-of-line, end-of-picture
// and delta escapes. Pixels the stream never sets keep index 0. A stream that writes outside
// the picture, or ends before its end-of-picture mark, is damaged.
Status read_rle(const uint8_t* s, size_t avail, bool four, Decoded& out) {
  size_t at = 0;
  uint32_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](unsigned v) -> bool {
    if (x >= out.width || y >= out.height) return false;
    uint8_t* row = out.pixels.get() + size_t(out.height - 1 - y) * out.stride;
    if (four) engine::write_pixel(row, 4, x, v);
    else row[x] = uint8_t(v);
    ++x;
    return true;
  };
  while (true) {
    if (avail - at < 2) return Gdiplus::GenericError;
    unsigned count = s[at], value = s[at + 1];
    at += 2;
    if (count) {
      for (unsigned i = 0; i < count; ++i)
        if (!put(four ? (i & 1 ? value & 15 : value >> 4) : value)) return Gdiplus::GenericError;
      continue;
    }
    if (value == 0) {  // end of line
      x = 0, ++y;
    } else if (value == 1) {  // end of picture
      return Gdiplus::Ok;
    } else if (value == 2) {  // delta
      if (avail - at < 2) return Gdiplus::GenericError;
      x += s[at], y += s[at + 1];
      at += 2;
      if (x > out.width || y > out.height) return Gdiplus::GenericError;
    } else {  // literal pixels, padded to a whole 16-bit word
      size_t bytes = four ? (value + 1) / 2 : value;
      size_t padded = (bytes + 1) & ~size_t(1);
      if (avail - at < padded) return Gdiplus::GenericError;
      for (unsigned i = 0; i < value; ++i) {
        unsigned v = four ? (i & 1 ? s[at + i / 2] & 15 : s[at + i / 2] >> 4) : s[at + i];
        if (!put(v)) return Gdiplus::GenericError;
      }
      at += padded;
    }
  }
}

}  // namespace

Status decode_bmp(const uint8_t* d, size_t size, const DecodeLimits& limits, Decoded& out) {
  if (size < 2 || d[0] != 'B' || d[1] != 'M') return Gdiplus::UnknownImageFormat;
  if (size < 14) return Gdiplus::GenericError;
  const uint32_t file_size = u32(d + 2), pixels_at = u32(d + 10);
  if (file_size > size) return Gdiplus::GenericError;  // the file was cut short
  Header h;
  if (Status s = read_header(d, size, h); s != Gdiplus::Ok) return s;
  if (Status s = check_kind(h); s != Gdiplus::Ok) return s;
  if (pixels_at < h.palette_at || pixels_at > size) return Gdiplus::GenericError;
  if (h.image_size && h.image_size > size - pixels_at) return Gdiplus::GenericError;

  out.width = uint32_t(h.width);
  out.height = uint32_t(h.height < 0 ? -h.height : h.height);
  out.dpi_x = dpi_from_ppm(h.ppm_x);
  out.dpi_y = dpi_from_ppm(h.ppm_y);
  if (h.bits <= 8) {
    if (Status s = read_palette(d, size, pixels_at, h, out.palette); s != Gdiplus::Ok) return s;
    out.format = h.bits == 1 ? PixelFormat1bppIndexed : h.bits == 8 ? PixelFormat8bppIndexed : PixelFormat4bppIndexed;
  } else if (h.bits == 24) {
    out.format = PixelFormat24bppRGB;
  } else if (h.compression != BiRgb && h.masks[3]) {
    out.format = PixelFormat32bppARGB;
  } else {
    out.format = h.bits == 32 ? PixelFormat32bppRGB : PixelFormat24bppRGB;
  }
  if (Status s = allocate_decoded(out, limits); s != Gdiplus::Ok) return s;

  const uint8_t* src = d + pixels_at;
  size_t avail = size - pixels_at;
  Status s = h.compression == BiRle8 || h.compression == BiRle4
                 ? read_rle(src, avail, h.compression == BiRle4, out)
                 : read_plain(src, avail, h, out);
  if (s == Gdiplus::Ok && h.bits <= 8) s = check_palette_indexes(out);
  return s;
}

}  // namespace platform::imaging
