// Screening grey rows into 1-bit rows against a tiled threshold matrix.
#pragma once

#include <cstdint>

#include "screens.h"
#include "surface_view.h"

namespace dither {

// One conversion, already clipped: destination pixels x0 <= x < x1, y0 <= y < y1 lie inside
// `dst`, and the source pixel (x + src_dx, y + src_dy) of each inside `src`.
struct ScreenJob {
  const ThresholdMatrix* matrix = nullptr;
  PixelView dst;
  PixelView src;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int64_t src_dx = 0, src_dy = 0;
  // Page position of destination pixel (0, 0); any value, the matrix is tiled from page (0, 0).
  int64_t page_x = 0, page_y = 0;
  bool dot_is_zero = true;
};

void screen_rect(const ScreenJob& job);

// Screens destination pixels x0 <= x < x1 of one row. `grey` holds the grey of pixel x0 onwards;
// `thresholds` is an extended matrix row (ThresholdMatrix::row) and t0 the matrix column of
// pixel x0. Bits outside [x0, x1) are left as they were.
void screen_row(const uint8_t* grey, uint8_t* bits, int32_t x0, int32_t x1,
                const uint8_t* thresholds, int side, int t0, bool dot_is_zero);

// Test switch: true makes screen_row use only its portable byte loop, so that the vector path
// can be compared against it.
void use_portable_kernels(bool portable);

constexpr int64_t floor_mod(int64_t value, int64_t m) {
  const int64_t r = value % m;
  return r < 0 ? r + m : r;
}

}  // namespace dither
