// Merging a 1-bit stamp mask onto a band: the per-pixel blend and underlay of the text
// watermark, through the merge kernels, and the mask itself kept in the context.
#pragma once

#include <win/winddi.h>

#include "core/merge_kernels.h"
#include "core/rip_context.h"

// Inside `extent` from (0, 0), every pixel of `target` under a 1 bit of `mask` moves almost
// halfway toward the colour: p' = c + (p - c) * 127 / 256, per colour byte (byte k of the
// colour for byte k of the pixel). 8-bit targets use the colour's low byte; 24-bit targets
// three bytes per pixel; 32-bit targets the first three bytes of each four. False for other
// formats, which are left unchanged.
bool blend_through_mask(SURFOBJ* target, SURFOBJ* mask, SIZEL extent, ULONG colour);

// Inside `extent`, every pixel of `target` under a 1 bit of `mask` whose pixel in `reference`
// is white (a byte of 255 on 8-bit references; three bytes of 255 on 24-bit ones and in the
// first three bytes of 32-bit ones) takes the colour (its low byte on 8-bit targets, its three
// low bytes on 24 and 32-bit ones). False, nothing changed, for other formats of either.
bool underlay_through_mask(SURFOBJ* target, SURFOBJ* reference, SURFOBJ* mask, SIZEL extent,
                         ULONG colour);

// The 1-bit mask bits of a DIB section's rows copied into the context's StampMask, which is
// replaced by a new 1-bit top-down bitmap of `size` (the old one is deleted first). The mask is
// left locked in *locked. False when the bitmap cannot be made or locked (the context keeps the
// new bitmap, if any, unlocked).
bool replace_stamp_mask(RipContext* context, SIZEL size, const BYTE* dibBits, SURFOBJ** locked);
