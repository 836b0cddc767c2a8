// The area a transfer can change on the band, and the products that compare it with the band,
// worked out wide so that no rectangle or size overflows 32 bits.
#pragma once

#include <algorithm>
#include <cstdint>

#include <win/winddi.h>

// `rect` (or (0, 0, fallback) when null), inside the clip's bounds when the clip is not trivial,
// clamped to the band. May be empty.
inline RECTL transfer_area(const RECTL* rect, SIZEL fallback, const CLIPOBJ* clip, SIZEL band) {
  RECTL r = rect ? *rect : RECTL{0, 0, fallback.cx, fallback.cy};
  if (clip != nullptr && clip->iDComplexity != DC_TRIVIAL) {
    r.left = std::max(r.left, clip->rclBounds.left);
    r.top = std::max(r.top, clip->rclBounds.top);
    r.right = std::min(r.right, clip->rclBounds.right);
    r.bottom = std::min(r.bottom, clip->rclBounds.bottom);
  }
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = std::min(r.right, band.cx);
  r.bottom = std::min(r.bottom, band.cy);
  return r;
}

// A clip that its bounds describe completely: none, trivial or one rectangle.
inline bool is_simple_clip(const CLIPOBJ* clip) {
  return clip == nullptr || clip->iDComplexity == DC_TRIVIAL || clip->iDComplexity == DC_RECT;
}

inline bool is_empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }

// Whether an area of w x h is at most 1/24 of the band, the limit below which a copy the size
// of the area is cheaper than working on the band itself.
inline bool is_small_area(int64_t w, int64_t h, SIZEL band) {
  return 24 * w * h <= int64_t{band.cx} * band.cy;
}

// The rectangle with left <= right and top <= bottom.
inline RECTL normalised(const RECTL& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
          std::max(r.top, r.bottom)};
}

// Whether the rectangle's width and height, either way round, fit a LONG, so that a work bitmap
// of its size can be asked for at all.
inline bool has_long_size(const RECTL& r) {
  const int64_t w = int64_t{r.right} - r.left, h = int64_t{r.bottom} - r.top;
  return w <= INT32_MAX && -w <= INT32_MAX && h <= INT32_MAX && -h <= INT32_MAX;
}
