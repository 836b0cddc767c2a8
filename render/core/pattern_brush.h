// Pattern brushes the driver realises as kind 13: the module builds the tile in the band's
// format at device resolution and tiles it in phase with patternOffset.
#pragma once

#include <win/winddi.h>

#include "rip_context.h"

// A new, unlocked tile of (k w) x (k h) pixels in the band's format, k = graphicsResolution / 150
// and at least 1: dithered on 1-bit bands, grey on 8-bit bands, rendered by the engine from the
// brush on 24-bit bands. Null for another band format, an unreadable pattern or any failure.
HBITMAP RealisePattern(const RipContext* context, ULONG bandFormat, BRUSHOBJ* brush,
                       const RealisedBrush* realised);

// A new, unlocked bitmap in the tile's format holding the pattern as it lies over `rect` (inside
// the clip's bounds and the band); `offset` receives the position of its pixel (0, 0) relative to
// the rectangle's top-left corner. Null when the area is empty or on failure.
HBITMAP TilePattern(const RipContext* context, const CLIPOBJ* clip, const RECTL& rect,
                    SURFOBJ* tile, SIZEL band, POINTL* offset);

// The tile column (or row) that band coordinate v shows: (v + offset) mod size, never negative.
LONG tile_phase(LONG v, LONG offset, LONG size);
