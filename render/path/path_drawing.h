// Path stroke and fill: the one routine behind the three path exports, and the module's own
// stroke of cosmetic lines, widened in a work mask by the device resolution.
#pragma once

#include <win/winddi.h>

#include "core/rip_context.h"

// The union of the three path calls' arguments. `stroke` and `fill` say what the export asked
// for; a missing brush cancels its part.
struct PathCall {
  SURFOBJ* band;
  PATHOBJ* path;
  CLIPOBJ* clip;
  XFORMOBJ* xform;
  BRUSHOBJ* strokeBrush;
  LINEATTRS* lineAttrs;
  BRUSHOBJ* fillBrush;
  POINTL* brushOrigin;
  MIX mix;
  FLONG fillOptions;
  bool stroke;
  bool fill;
};

// Validates the context, marks the band and draws the call: pattern fills of the module's own
// kind through the pattern path fill, unstyled cosmetic lines widened by the module, everything
// else by the engine. Returns the result of the drawing that decided the call; 0 for an invalid
// context; 1 when there was nothing to draw.
BOOL DrawPath(RipContext* context, const PathCall& call);

// Strokes a cosmetic line one pixel wide into StampMask, widens it there by the resolution (the
// cross at 300 dots per inch, a 3 x 3 square by default, a 5 x 5 square without its corners at
// 1200) and paints the band through the widened mask with the brush under the mix's foreground
// operation. The paint is not clipped: it may pass the clip by the widening's radius, never the
// clip's bounds grown by that radius. 0 when a mask cannot be made or the engine's stroke fails.
BOOL StrokeCosmeticPath(RipContext* context, SURFOBJ* band, PATHOBJ* path, CLIPOBJ* clip,
                        XFORMOBJ* xform, BRUSHOBJ* brush, POINTL* brushOrigin,
                        LINEATTRS* lineAttrs, MIX mix);

// How far the widening reaches from a stroked pixel at `graphicsResolution`: 2 at 1200, else 1.
LONG widening_radius(SHORT graphicsResolution);
