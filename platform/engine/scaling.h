// Internals shared by the scaled and composited transfers (stretch, alpha blend, transparent
// copy, gradient fill, parallelogram copy): the axis rules that say which source pixels feed a
// target pixel, pixel values and colour levels, and writing a finished row into a target.
//
// Axis rules. One axis of a scaled transfer maps target positions i in [0, D) of the normalised
// target rectangle onto source positions j in [0, S) of the source rectangle. Pixel i spans
// [i, i + 1); its centre i + 1/2 lies at source coordinate (i + 1/2) S / D.
//  - Nearest: the source pixel whose area holds that centre, j = floor((2i + 1) S / 2D).
//  - Cover (reduction with AND or OR): every source pixel whose centre falls inside target
//    pixel i, i.e. floor((2j + 1) D / 2S) = i; when D >= S, the nearest pixel alone.
//  - Smooth, reduction (D < S): the box average of the source span [iS/D, (i+1)S/D). Source
//    pixel j gets weight floor(256 (hi - iS) / S) - floor(256 (lo - iS) / S), with [lo, hi) the
//    overlap of [jD, (j+1)D) and [iS, (i+1)S); the weights of one target pixel sum to 256.
//  - Smooth, enlargement (D >= S): linear interpolation between the two source centres around
//    the mapped centre. u = floor(256 ((2i + 1) S - D) / 2D), clamped at 0; j = u / 256 gets
//    256 - u mod 256 and j + 1 gets u mod 256; at the last source pixel the weight is all 256.
// A mirrored axis shows at position i what position D - 1 - i shows unmirrored.
#pragma once

#include <cstdint>
#include <vector>

#include <win/winddi.h>

#include "platform/engine/objects.h"
#include "platform/engine/surface.h"
#include "platform/engine/transfer.h"

namespace engine {

enum class AxisRule { Nearest, Cover, Smooth };

// The rule evaluated for target positions [start, start + n) of an axis; source positions are
// relative to the source rectangle.
struct AxisTaps {
  std::vector<int32_t> first;     // first source position feeding each target position
  std::vector<int32_t> count;     // how many consecutive source positions
  std::vector<uint32_t> offset;   // Smooth: where the target position's weights start
  std::vector<uint16_t> weights;  // Smooth: one weight per source position, summing to 256
  int32_t max_count = 0;
};

AxisTaps make_axis(AxisRule rule, int64_t start, int64_t n, int64_t S, int64_t D, bool mirror);

// Source pixel values to target pixel values, and to the levels that smoothing and blending
// average. With one of the engine's translation objects the levels are the colour's red, green
// and blue bytes and the result is encoded by the object; otherwise they are the translated
// value's own bytes (8, 24, 32 bits: one level per byte; 1 bit: 0 or 255, back by >= 128).
// 4 and 16-bit values without a translation object have no levels (`channels` 0).
struct PixelMap : Translator {
  int target_bpp = 0;
  int channels = 0;

  static PixelMap make(const XLATEOBJ* xo, int target_bpp);
  void levels_of(uint32_t source_value, uint8_t* out) const;
  uint32_t from_levels(const uint8_t* levels) const;
  // Levels of a value already in the target's format (no translation object involved).
  void target_levels(uint32_t target_value, uint8_t* out) const;
};

// Writes n pixels of `values` (packed in the target's format from bit 0) to row y of the target
// from column x0. With `mask` (n bits from the most significant bit of mask[0]) only pixels whose
// bit is 1 are written. Bits outside the pixels are never changed.
void store_row(const SurfaceView& trg, LONG y, LONG x0, LONG n, const uint8_t* values,
               const uint8_t* mask);

// A well-ordered rectangle with something in it that lies inside the surface.
bool rect_inside(const RECTL& r, const SurfaceView& v);

// Records a call of the scaled and composited family in the engine call log.
void log_scaled_call(const char* fn, SURFOBJ* src, SURFOBJ* mask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                     const RECTL* dest, const RECTL* source, ULONG mode, BRUSHOBJ* pbo, ULONG rop4,
                     BOOL result);

}  // namespace engine
