// Merging a 1-bit stamp mask onto a band: painting a solid colour through the mask, and the
// per-pixel blend and underlay of the text watermark.
#pragma once

#include <win/winddi.h>

#include "core/rip_context.h"

// Quaternary raster operations of the stamp paints: brush where the mask is 1 (text), brush
// where the mask is 0 (the box around it); the destination is kept elsewhere.
constexpr ROP4 StampInkRop = 0xAAF0;
constexpr ROP4 StampBoxRop = 0xF0AA;

// One engine transfer onto `target` over `rect` with `mask` at (0, 0), no source and a solid
// brush of pixel value `colour` at brush origin (0, 0).
BOOL PaintThroughMask(SURFOBJ* target, SURFOBJ* mask, const RECTL& rect, ULONG colour, ROP4 rop);

// Inside `extent` from (0, 0), every pixel of `target` under a 1 bit of `mask` moves almost
// halfway toward the colour: p' = c + (p - c) * 127 / 256, per colour byte (byte k of the
// colour for byte k of the pixel). 8-bit targets use the colour's low byte; 24-bit targets
// three bytes per pixel; 32-bit targets the first three bytes of each four. False for other
// formats, which are left unchanged.
bool BlendThroughMask(SURFOBJ* target, SURFOBJ* mask, SIZEL extent, ULONG colour);

// Inside `extent`, every pixel of `target` under a 1 bit of `mask` whose pixel in `reference`
// is white (a byte of 255 on 8-bit references; three bytes of 255 on 24-bit ones and in the
// first three bytes of 32-bit ones) takes the colour (its low byte on 8-bit targets, its three
// low bytes on 24 and 32-bit ones). False, nothing changed, for other formats of either.
bool UnderlayThroughMask(SURFOBJ* target, SURFOBJ* reference, SURFOBJ* mask, SIZEL extent,
                         ULONG colour);

// The 1-bit mask bits of a DIB section's rows copied into the context's StampMask, which is
// replaced by a new 1-bit top-down bitmap of `size` (the old one is deleted first). The mask is
// left locked in *locked. False when the bitmap cannot be made or locked (the context keeps the
// new bitmap, if any, unlocked).
bool ReplaceStampMask(RipContext* context, SIZEL size, const BYTE* dibBits, SURFOBJ** locked);
