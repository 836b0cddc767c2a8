// Clipped engine transfers for the module's own work bitmaps: every rectangle is clipped here
// against the surfaces involved, and the engine receives no clip object and no translation.
#pragma once

#include <win/winddi.h>

// Clips `rect` (a target rectangle) so that reading it from another surface of `size`, with its
// top-left pixel at `point`, stays inside that surface; moves `point` along with the left and
// top edges. Edges that would leave the 32-bit range are held at its ends.
void ClipRectToSurface(RECTL& rect, POINTL& point, SIZEL size);

// The engine's bit-block transfer with the rectangle clipped to the target and, for each of
// source and mask given with its point, to that surface. Source, mask, rect, points and brush
// may be null; a brush is aligned at (0, 0). Returns the engine's result, or 1 without calling
// the engine when nothing is left to draw. The caller's rectangle and points are not changed.
BOOL ClippedBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, const RECTL* rect,
                   const POINTL* sourcePoint, const POINTL* maskPoint, BRUSHOBJ* brush, ROP4 rop4);

// ORs the area `rect` of `source` onto `target` moved by (dx, dy).
BOOL OrBlitShifted(SURFOBJ* target, SURFOBJ* source, const RECTL& rect, LONG dx, LONG dy);
