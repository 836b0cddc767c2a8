// Glyph output: the engine's text output, or for small text the glyphs drawn into a work mask,
// widened there by one pixel to the left and one downward, and painted through it.
#pragma once

#include <win/winddi.h>

#include "core/rip_context.h"

// The arguments of the driver's glyph output call.
struct TextCall {
  SURFOBJ* band;
  STROBJ* string;
  FONTOBJ* font;
  CLIPOBJ* clip;
  RECTL* extra;
  RECTL* opaque;
  BRUSHOBJ* foreground;
  BRUSHOBJ* opaqueBrush;
  POINTL* origin;
  MIX mix;
};

// Emboldens the text when textMode asks for it and the font is at most textSizeLimit points;
// otherwise the engine's text output. 1 after emboldened output, 0 when a work mask cannot be
// made, else the engine's result.
BOOL EmboldenTextOut(RipContext* context, const TextCall& call);

// The font's em height in device pixels, or -1 when it cannot be told (a device font, no
// transform or no metrics).
FLOAT FontEmPixels(FONTOBJ* font);

// The length of an em vector (x, y) given in 1/16 pixel, rounded up to a whole 1/16, in pixels.
FLOAT em_vector_pixels(LONG x, LONG y);
