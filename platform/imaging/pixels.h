// Pixel storage of the image library: the formats a bitmap may hold, buffers, and conversion of
// rectangles between formats.
//
// Every conversion goes through 32-bit ARGB values (bytes blue, green, red, alpha) except two
// that must keep indexes: a copy between indexed formats, which copies indexes, and a copy into
// an indexed format from a direct one, which picks the nearest palette entry.
#pragma once

#include <win/gdiplus.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::imaging {

using Gdiplus::ARGB;
using Gdiplus::PixelFormat;

// Formats a bitmap stores and a lock or copy may ask for.
bool storable_format(PixelFormat format);

// Row bytes of a bitmap the library allocates: whole 32-bit words, as the platform lays them out.
// 0 when the row would not fit in a signed 32-bit stride.
int32_t default_stride(uint32_t width, PixelFormat format);

// Zeroed pixel memory; null when it cannot be had (the "GdipAlloc" fault included).
std::unique_ptr<uint8_t[]> allocate_pixels(size_t bytes);

struct Palette {
  std::vector<ARGB> entries;
  uint32_t flags = 0;
};

// The palette an indexed bitmap gets when nobody gave it one, and the palette of the 8-bit
// view of a direct-colour bitmap: a grey ramp from black to white over 2^bits entries.
Palette grey_ramp(unsigned bits);

// Grey level of a colour by the platform's luminance weights.
inline uint8_t grey_of(ARGB c) {
  uint32_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
  return uint8_t((30 * r + 59 * g + 11 * b) / 100);
}

// Pixels of one format at an address, rows `stride` bytes apart (negative for bottom-up
// memory).
struct PixelView {
  uint8_t* scan0;
  int32_t stride;
  PixelFormat format;
  const Palette* palette;  // indexed formats only

  uint8_t* row(uint32_t y) const { return scan0 + ptrdiff_t(y) * stride; }
};

// Copies a width x height rectangle from (sx, sy) of `from` to (dx, dy) of `to`, converting it.
// Indexes past the end of a palette read as opaque black.
void copy_pixels(const PixelView& from, uint32_t sx, uint32_t sy, const PixelView& to, uint32_t dx,
                 uint32_t dy, uint32_t width, uint32_t height);

}  // namespace platform::imaging
