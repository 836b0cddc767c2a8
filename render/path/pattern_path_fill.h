// Fills of paths with pattern brushes of the module's own kind (realised kind 13): the path is
// made into a mask by a solid engine fill, and the brush's pattern, built by the module at
// device resolution, is combined with the band through it tile by tile. The brush's implicit
// mask separates the mix's foreground operation from its background operation.
#pragma once

#include <win/winddi.h>

#include "core/rip_context.h"
#include "core/transfers.h"

// The arguments of a pattern path fill.
struct PatternFill {
  SURFOBJ* band;
  PATHOBJ* path;
  CLIPOBJ* clip;
  BRUSHOBJ* brush;
  POINTL* brushOrigin;  // the tiles' alignment; null means (0, 0)
  MIX mix;
  FLONG fillOptions;
  const RealisedBrush* realised;
};

// The path's bounding box in band pixels, clamped to the band. May be empty.
RECTL path_bounds(PATHOBJ* path, SIZEL band);

// Fills the path by the method that needs less memory: copies of the bounding box when two of
// them at the band's depth take no more bits than a band-size 1-bit mask, else the band-size
// StampMask. Done when the path was filled (or lies off the band); Nothing when the band is as
// it was, so that the engine can fill the path instead; Partly when the fill failed with part
// of it on the band, which must not be filled again (the mix may not be idempotent).
Drawn FillPatternPath(RipContext* context, const PatternFill& fill);

// The method through StampMask. The background operation is not applied here: where the brush
// mask is 0 the band keeps its pixels. Nothing when the path is missing or when the mask, the
// pattern or a brush mask that was built cannot be made, locked or filled, or when the first
// tile's transfer fails; Partly when a later tile's transfer fails.
Drawn FillPatternThroughMask(RipContext* context, const PatternFill& fill);

// The method through copies of the bounding box. Deletes StampMask first to free its memory.
// On failure the box is restored from its copy: Nothing, or Partly when the restoring transfer
// fails too.
Drawn FillPatternByCopy(RipContext* context, const PatternFill& fill);

// A new, unlocked bitmap in the surface's format holding `rect` of the surface, or null.
HBITMAP CopySurfaceRect(SURFOBJ* surface, const RECTL& rect);

// A new, unlocked image of the bounding box `bounds`: the saved band content combined with the
// pattern under `rop4` (foreground where the brush mask is 1, background where it is 0) inside
// the path, which the band holds in black on white over `bounds`; 0 outside it. Null on failure.
HBITMAP BuildPatternImage(RipContext* context, SURFOBJ* band, SURFOBJ* saved, BRUSHOBJ* brush,
                          const RealisedBrush* realised, POINTL brushOrigin, const RECTL& bounds,
                          ROP4 rop4);

// The brush's implicit mask (1 where it is set) scaled to device resolution as the pattern tiles
// are, as a new, unlocked 1-bit bitmap; null when the brush has no such mask or on failure.
HBITMAP BuildBrushMask(const RipContext* context, BRUSHOBJ* brush, LONG width, LONG height);
