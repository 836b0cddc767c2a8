// The merges of the stamps and the bitmap watermark, written once for both: painting a solid
// colour through a 1-bit mask with the engine, and the per-pixel overlay, blend and underlay of
// an ink onto the byte formats (8, 24 and 32 bits per pixel; see pixel_bytes).
#pragma once

#include <cstdint>

#include <win/winddi.h>

#include "core/band_pixels.h"

// Quaternary raster operations of the mask paints: the brush where the mask is 1 (the text of a
// stamp), or where it is 0 (the box around it, the dark dots of a screened watermark); the
// destination is kept elsewhere.
constexpr ROP4 kInkWhereMaskSet = 0xAAF0;
constexpr ROP4 kInkWhereMaskClear = 0xF0AA;

// One engine transfer onto `target` over `rect` with `mask` at (0, 0), no source and a solid
// brush of pixel value `colour` at brush origin (0, 0).
BOOL paint_through_mask(SURFOBJ* target, SURFOBJ* mask, const RECTL& rect, ULONG colour, ROP4 rop);

// Whether a pixel of `bytes` bytes is white: a byte of 255 on grey pixels, three on colour ones
// (a 32-bit pixel's fourth byte is not looked at).
inline bool is_white(const BYTE* pixel, int bytes) {
  for (int k = 0; k < colour_channels(bytes); ++k)
    if (pixel[k] != kWhite) return false;
  return true;
}

// Merges `ink` into one pixel of `bytes` bytes: its grey (ink[0]) on grey pixels, its red, green
// and blue (ink[0] to ink[2], the band's byte order) on colour ones. Overlay and underlay write
// the ink (underlay only where merge_span found the page white), blend moves each byte by
// blend_step.
template <MergeMode kMode>
inline void merge_pixel(BYTE* pixel, int bytes, const BYTE* ink) {
  static_assert(kMode != MergeMode::Other, "an unknown mode merges nothing");
  for (int k = 0; k < colour_channels(bytes); ++k)
    pixel[k] = kMode == MergeMode::Blend ? blend_step(pixel[k], ink[k]) : ink[k];
}

// One span of `count` pixels of a row merged in mode kMode: `target` and `reference` (read by
// underlay only) start at the span's first pixel; ink_at(x) gives the ink of the span's pixel x,
// or null where that pixel is left as it is. The ink is asked for after the reference is judged.
template <MergeMode kMode, typename InkAt>
void merge_span(BYTE* target, int bytes, const BYTE* reference, int reference_bytes, LONG count, InkAt&& ink_at) {
  for (LONG x = 0; x < count; ++x) {
    if constexpr (kMode == MergeMode::Underlay)
      if (!is_white(reference + int64_t(x) * reference_bytes, reference_bytes)) continue;
    const BYTE* ink = ink_at(x);
    if (ink != nullptr) merge_pixel<kMode>(target + int64_t(x) * bytes, bytes, ink);
  }
}

// The same with the mode chosen at run time; false, nothing changed, for MergeMode::Other.
template <typename InkAt>
bool merge_span(MergeMode mode, BYTE* target, int bytes, const BYTE* reference, int reference_bytes, LONG count,
                InkAt&& ink_at) {
  switch (mode) {
    case MergeMode::Overlay:
      merge_span<MergeMode::Overlay>(target, bytes, reference, reference_bytes, count, ink_at);
      return true;
    case MergeMode::Blend:
      merge_span<MergeMode::Blend>(target, bytes, reference, reference_bytes, count, ink_at);
      return true;
    case MergeMode::Underlay:
      merge_span<MergeMode::Underlay>(target, bytes, reference, reference_bytes, count, ink_at);
      return true;
    case MergeMode::Other: return false;
  }
  return false;
}
