// Pixel formats and conversions of the image library.
#include "platform/imaging/pixels.h"

#include "platform/engine/formats.h"
#include "platform/testing/faults.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::imaging {

// The six formats listed here are the only ones the conversion code below knows; read_argb and
// write_argb send every format they do not name to their indexed branch.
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
  int64_t bytes = engine::aligned_row_bytes(width, int(Gdiplus::GetPixelFormatSize(format)));
  // A row too long for a signed 32-bit stride gives 0, which callers take as a failure to
  // allocate.
  return bytes > 0x7fffffffu ? 0 : int32_t(bytes);
}

std::unique_ptr<uint8_t[]> allocate_pixels(size_t bytes) {
  if (platform::testing::fault_armed("GdipAlloc")) return nullptr;
  // A request for 0 bytes still allocates one byte, so a null result always means failure; the
  // trailing () zeroes the memory.
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes ? bytes : 1]());
}

Palette grey_ramp(unsigned bits) {
  Palette p;
  uint32_t count = 1u << bits;
  p.entries.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Spreads the levels evenly from 0 to 255: with 4 bits (16 entries) index 1 gets 1 * 255 / 15
    // = 17, and index 15 gets 255.
    uint32_t v = i * 255 / (count - 1);
    p.entries[i] = 0xff000000u | v << 16 | v << 8 | v;
  }
  p.flags = Gdiplus::PaletteFlagsGrayScale;
  return p;
}

namespace {

ARGB palette_colour(const Palette* palette, unsigned index) {
  if (!palette || index >= palette->entries.size()) return 0xff000000u;
  return palette->entries[index];
}

void read_argb(const PixelView& v, const uint8_t* row, uint32_t x0, uint32_t n, ARGB* out) {
  switch (v.format) {
    case PixelFormat24bppRGB:
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = row + 3 * size_t(x0 + i);
        // Stored bytes are blue, green, red; the result is always opaque.
        out[i] = 0xff000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
      break;
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB: {
      std::memcpy(out, row + 4 * size_t(x0), 4 * size_t(n));
      // The fourth byte of 32bppRGB is unused, so its alpha is forced to opaque after the raw
      // copy.
      if (v.format == PixelFormat32bppRGB)
        for (uint32_t i = 0; i < n; ++i) out[i] |= 0xff000000u;
      break;
    }
    default: {
      unsigned bits = Gdiplus::GetPixelFormatSize(v.format);
      for (uint32_t i = 0; i < n; ++i) out[i] = palette_colour(v.palette, engine::read_pixel(row, int(bits), x0 + i));
    }
  }
}

// Nearest palette entry by squared distance over all four channels; the grey ramp of the
// 8-bit view is answered directly by the luminance rule.
class NearestIndex {
 public:
  explicit NearestIndex(const Palette* palette) : palette_(palette) {
    static const Palette ramp = grey_ramp(8);
    // Only a palette whose entries exactly equal the 8-bit grey ramp uses the luminance shortcut,
    // because there the grey level is the index; a palette differing in one entry takes the full
    // search.
    ramp_ = palette && palette->entries == ramp.entries;
  }
  unsigned operator()(ARGB c) const {
    if (ramp_) return grey_of(c);
    if (!palette_ || palette_->entries.empty()) return 0;
    unsigned best = 0;
    uint32_t best_distance = UINT32_MAX;
    // The search stops at an exact match (distance 0); because the test below is strict, a tie
    // keeps the lowest index.
    for (size_t i = 0; i < palette_->entries.size() && best_distance; ++i) {
      ARGB e = palette_->entries[i];
      uint32_t d = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        int diff = int((c >> shift) & 0xff) - int((e >> shift) & 0xff);
        // Each channel adds at most 255 * 255, so the sum of all four (at most 260100) cannot
        // overflow.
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
        // The alpha byte is dropped.
        p[0] = uint8_t(in[i]), p[1] = uint8_t(in[i] >> 8), p[2] = uint8_t(in[i] >> 16);
      }
      break;
    case PixelFormat32bppRGB:
    case PixelFormat32bppARGB:
      // A 32bppRGB target keeps the alpha byte in its unused slot.
      std::memcpy(row + 4 * size_t(x0), in, 4 * size_t(n));
      break;
    default: {
      unsigned bits = Gdiplus::GetPixelFormatSize(v.format);
      for (uint32_t i = 0; i < n; ++i) engine::write_pixel(row, int(bits), x0 + i, nearest(in[i]));
    }
  }
}

}  // namespace

void copy_pixels(const PixelView& from, uint32_t sx, uint32_t sy, const PixelView& to, uint32_t dx,
                 uint32_t dy, uint32_t width, uint32_t height) {
  unsigned from_bits = Gdiplus::GetPixelFormatSize(from.format);
  unsigned to_bits = Gdiplus::GetPixelFormatSize(to.format);
  // The same byte-aligned format is copied raw, row by row; the same format below 8 bits falls
  // through to the index copy, which handles bit offsets.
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
        unsigned i = engine::read_pixel(s, int(from_bits), sx + x);
        engine::write_pixel(d, int(to_bits), dx + x, i > top ? top : i);
      }
    }
    return;
  }
  // Built once per copy; a direct-colour target passes null, so no palette comparison is made.
  NearestIndex nearest(Gdiplus::IsIndexedPixelFormat(to.format) ? to.palette : nullptr);
  // Through a small buffer on the stack, a piece of a row at a time.
  constexpr uint32_t kPiece = 512;
  ARGB piece[kPiece];
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; x += kPiece) {
      // A row 1300 pixels wide goes in pieces of 512, 512 and 276.
      uint32_t n = std::min(kPiece, width - x);
      read_argb(from, from.row(sy + y), sx + x, n, piece);
      write_argb(to, to.row(dy + y), dx + x, n, piece, nearest);
    }
}

}  // namespace platform::imaging
