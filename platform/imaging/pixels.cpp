// Pixel formats and conversions of the image library.
#include "platform/imaging/pixels.h"

#include "platform/testing/faults.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::imaging {

bool storable_format(PixelFormat format) {
  switch (format) {
    case PixelFormat1bppIndexed:
    case PixelFormat4bppIndexed:
    case PixelFormat8bppIndexed:
    case PixelFormat24bppRGB:
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
      return true;
    default:
      return false;
  }
}

int32_t default_stride(uint32_t width, PixelFormat format) {
  uint64_t bytes = (uint64_t(width) * Gdiplus::GetPixelFormatSize(format) + 31) / 32 * 4;
  return bytes > 0x7fffffffu ? 0 : int32_t(bytes);
}

std::unique_ptr<uint8_t[]> allocate_pixels(size_t bytes) {
  if (platform::testing::fault_armed("GdipAlloc")) return nullptr;
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes ? bytes : 1]());
}

Palette grey_ramp(unsigned bits) {
  Palette p;
  uint32_t count = 1u << bits;
  p.entries.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = i * 255 / (count - 1);
    p.entries[i] = 0xff000000u | v << 16 | v << 8 | v;
  }
  p.flags = Gdiplus::PaletteFlagsGrayScale;
  return p;
}

namespace {

unsigned index_at(const uint8_t* row, uint32_t x, unsigned bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: return row[x];
  }
}

void put_index(uint8_t* row, uint32_t x, unsigned bits, unsigned index) {
  switch (bits) {
    case 1: {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      row[x >> 3] = uint8_t(index ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      break;
    }
    case 4: {
      unsigned shift = (x & 1) ? 0 : 4;
      row[x >> 1] = uint8_t((row[x >> 1] & ~(15u << shift)) | (index & 15) << shift);
      break;
    }
    default: row[x] = uint8_t(index);
  }
}

ARGB palette_colour(const Palette* palette, unsigned index) {
  if (!palette || index >= palette->entries.size()) return 0xff000000u;
  return palette->entries[index];
}

void read_argb(const PixelView& v, const uint8_t* row, uint32_t x0, uint32_t n, ARGB* out) {
  switch (v.format) {
    case PixelFormat24bppRGB:
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = row + 3 * size_t(x0 + i);
        out[i] = 0xff000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
      break;
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB: {
      std::memcpy(out, row + 4 * size_t(x0), 4 * size_t(n));
      if (v.format == PixelFormat32bppRGB)
        for (uint32_t i = 0; i < n; ++i) out[i] |= 0xff000000u;
      break;
    }
    default: {
      unsigned bits = Gdiplus::GetPixelFormatSize(v.format);
      for (uint32_t i = 0; i < n; ++i) out[i] = palette_colour(v.palette, index_at(row, x0 + i, bits));
    }
  }
}

// Nearest palette entry by squared distance over all four channels; the grey ramp of the
// 8-bit view is answered directly by the luminance rule.
class NearestIndex {
 public:
  explicit NearestIndex(const Palette* palette) : palette_(palette) {
    static const Palette ramp = grey_ramp(8);
    ramp_ = palette && palette->entries == ramp.entries;
  }
  unsigned operator()(ARGB c) const {
    if (ramp_) return grey_of(c);
    if (!palette_ || palette_->entries.empty()) return 0;
    unsigned best = 0;
    uint32_t best_distance = UINT32_MAX;
    for (size_t i = 0; i < palette_->entries.size() && best_distance; ++i) {
      ARGB e = palette_->entries[i];
      uint32_t d = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        int diff = int((c >> shift) & 0xff) - int((e >> shift) & 0xff);
        d += uint32_t(diff * diff);
      }
      if (d < best_distance) best_distance = d, best = unsigned(i);
    }
    return best;
  }

 private:
  const Palette* palette_;
  bool ramp_ = false;
};

void write_argb(const PixelView& v, uint8_t* row, uint32_t x0, uint32_t n, const ARGB* in,
                const NearestIndex& nearest) {
  switch (v.format) {
    case PixelFormat24bppRGB:
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t* p = row + 3 * size_t(x0 + i);
        p[0] = uint8_t(in[i]), p[1] = uint8_t(in[i] >> 8), p[2] = uint8_t(in[i] >> 16);
      }
      break;
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
      std::memcpy(row + 4 * size_t(x0), in, 4 * size_t(n));
      break;
    default: {
      unsigned bits = Gdiplus::GetPixelFormatSize(v.format);
      for (uint32_t i = 0; i < n; ++i) put_index(row, x0 + i, bits, nearest(in[i]));
    }
  }
}

}  // namespace

void copy_pixels(const PixelView& from, uint32_t sx, uint32_t sy, const PixelView& to, uint32_t dx,
                 uint32_t dy, uint32_t width, uint32_t height) {
  unsigned from_bits = Gdiplus::GetPixelFormatSize(from.format);
  unsigned to_bits = Gdiplus::GetPixelFormatSize(to.format);
  if (from.format == to.format && from_bits >= 8) {
    size_t bytes = size_t(width) * (from_bits / 8);
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(to.row(dy + y) + size_t(dx) * (to_bits / 8),
                  from.row(sy + y) + size_t(sx) * (from_bits / 8), bytes);
    return;
  }
  if (Gdiplus::IsIndexedPixelFormat(from.format) && Gdiplus::IsIndexedPixelFormat(to.format)) {
    // Indexes carry over; one too large for the narrower format takes its largest index.
    unsigned top = (1u << to_bits) - 1;
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* s = from.row(sy + y);
      uint8_t* d = to.row(dy + y);
      for (uint32_t x = 0; x < width; ++x) {
        unsigned i = index_at(s, sx + x, from_bits);
        put_index(d, dx + x, to_bits, i > top ? top : i);
      }
    }
    return;
  }
  NearestIndex nearest(Gdiplus::IsIndexedPixelFormat(to.format) ? to.palette : nullptr);
  // Through a small buffer on the stack, a piece of a row at a time.
  constexpr uint32_t kPiece = 512;
  ARGB piece[kPiece];
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; x += kPiece) {
      uint32_t n = std::min(kPiece, width - x);
      read_argb(from, from.row(sy + y), sx + x, n, piece);
      write_argb(to, to.row(dy + y), dx + x, n, piece, nearest);
    }
}

}  // namespace platform::imaging
