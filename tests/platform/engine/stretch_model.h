// A per-pixel model of the engine's scaled transfers, written for clarity only: for every target
// pixel it finds the source pixels and weights from the written-down rules directly (no tables,
// no separable passes) and combines them. The engine is checked against it.
//
// Rules, for a target axis of D pixels showing S source pixels (position i counted from the
// normalised rectangle's start, mirrored: i -> D - 1 - i):
//  nearest       j = floor((2i + 1) S / 2D)
//  cover (D < S) every j with floor((2j + 1) D / 2S) = i; else the nearest j
//  smooth        D < S: box weights of the overlap of [jD, (j+1)D) and [iS, (i+1)S), in 256ths,
//                        floored at both ends of the overlap;
//                D >= S: u = max(0, floor(256 ((2i + 1) S - D) / 2D)), weights 256 - u%256 and
//                        u%256 on u/256 and u/256 + 1 (all of it on the last source pixel)
//                result level = (sum of wx wy level + 32768) >> 16
//                onto a 1-bit target the level (the grey of a colour) is screened: white where
//                (256 level + 127) / 255 exceeds the ordered-screen entry at the pixel's offset
//                from the halftone origin
#pragma once

#include <optional>
#include <vector>

#include "reference_model.h"

namespace model {

struct StretchOperation {
  const Image* source = nullptr;
  Palette source_palette;       // kind None: no translation object
  RECTL source_rect{};
  const Image* mask = nullptr;  // covers the source rectangle from mask_at
  POINTL mask_at{};
  Target target = Target::Rgb;
  RECTL dest{};                 // may be inverted
  std::optional<std::vector<RECTL>> clip;
  ULONG mode = 3;
  POINTL screen_origin{};       // the halftone origin
};

// Entry (row i, column j) of the 16 x 16 ordered screen: four levels of the 2 x 2 matrix
// [[0, 2], [3, 1]], the lowest bits of i and j choosing the most significant.
int ordered_screen(int i, int j);
// Whether `level` shows white at target pixel (x, y) of a screen whose entry (0, 0) is at `origin`.
bool screened_white(int level, POINTL origin, int64_t x, int64_t y);

// Returns false (target unchanged) where the engine must refuse the operation.
bool stretch_blt(Image& target, const StretchOperation& op);

int64_t nearest_source(int64_t i, int64_t S, int64_t D);

// The source pixel (or none) that EngPlgBlt shows at target pixel (x, y) for corners p (28.4).
bool plg_source(const POINTFIX p[3], int64_t w, int64_t h, LONG x, LONG y, int64_t& sx, int64_t& sy);

}  // namespace model
