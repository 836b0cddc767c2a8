// The grid of pattern tiles over a bounding box, aligned to the brush origin.
#pragma once

#include <cstdint>

#include <win/winddi.h>

#include "core/band_pixels.h"

// The first tile position at or before `v` in a grid of `size` aligned to `origin`:
// v - ((v - origin) mod size), the remainder taken non-negative. Wide, since the origin is the
// caller's and may lie anywhere.
inline int64_t first_tile(LONG v, LONG origin, LONG size) {
  return v - page_phase(int64_t{v} - origin, size);
}

// Calls draw(tile) for each tile rectangle of the grid that overlaps `box`, row by row, and
// stops at the first that answers false. True when all were drawn. `box` lies inside a surface,
// so the tile rectangles that overlap it fit 32 bits.
template <typename Draw>
bool for_each_tile(const RECTL& box, POINTL origin, SIZEL tile, Draw&& draw) {
  if (tile.cx <= 0 || tile.cy <= 0) return false;
  for (int64_t y = first_tile(box.top, origin.y, tile.cy); y < box.bottom; y += tile.cy)
    for (int64_t x = first_tile(box.left, origin.x, tile.cx); x < box.right; x += tile.cx) {
      const RECTL r{LONG(x), LONG(y), LONG(x + tile.cx), LONG(y + tile.cy)};
      if (!draw(r)) return false;
    }
  return true;
}
