// Reduction of source bitmaps to the band's format: every source becomes 8-bit grey by the
// luminance rule and the driver's contrast and brightness; on 1-bit bands the grey image is
// screened by the dither module in phase with the page.
#pragma once

#include <win/winddi.h>

#include "rip_context.h"

// A new engine bitmap holding the source reduced for a BMF_1BPP or BMF_8BPP band (the caller
// deletes it), or null: the caller then transfers the source unreduced with its translation.
// On 1-bit bands a target rectangle is needed to place the screen; sourcePoint may be null.
HBITMAP ReduceSource(RipContext* context, SURFOBJ* source, ULONG bandFormat, XLATEOBJ* xlate,
                     const RECTL* targetRect, const POINTL* sourcePoint);

// Fills the 8-bit `grey` surface with 255 and converts `source` into it. 0 for a source format
// that cannot be converted.
BOOL ConvertToGrey(const RipContext* context, SURFOBJ* grey, SURFOBJ* source, ULONG bandFormat,
                   XLATEOBJ* xlate);

// A new 1-bit bitmap of the grey surface's size with the grey image screened into it, phased so
// that the source's pixel (0, 0) lands at its page position; null on failure.
HBITMAP DitherToMono(const RipContext* context, SURFOBJ* grey, const RECTL* targetRect,
                     const POINTL* sourcePoint);

// Sets every bit of `mono` to paper and screens `grey` into it with the dither module; 1 with
// the bitmap left blank when no module is bound, else the module's result.
BOOL Dither8To1(const RipContext* context, SURFOBJ* grey, SURFOBJ* mono, POINTL phase);
