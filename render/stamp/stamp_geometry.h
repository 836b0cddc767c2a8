// The geometry of the text stamps: the rotation of the watermark's start offset and the font
// heights in device pixels.
#pragma once

#include <win/windef.h>

// Rotates (x, y) in place counter-clockwise (y growing downward) by `degrees`, with the
// module's 19-entry cosine table (5-degree steps) and linear interpolation toward the next
// entry; the results are truncated toward zero. Angles outside 0 to 359 are brought into it.
void RotateOffset(LONG& x, LONG& y, int degrees);

// The watermark's rotation in whole degrees from 0 to 359 for an escapement in tenths of a
// degree: truncating division by 10, then the remainder modulo 360 made non-negative.
int escapement_degrees(LONG escapement);

// A point height in device pixels, integer arithmetic truncating toward zero: a negative
// character height for the watermark (resolution * points / -72), a positive cell height for
// the date line (resolution * points / 72).
LONG watermark_font_height(LONG points, LONG resolution);
LONG date_line_font_height(LONG points, LONG resolution);
